#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Runs translated code on `t`, reading `in` and writing `out`, and says why
// it stopped. Output goes into `out` as each byte is produced; nothing here
// flushes it.
stop_reason execute(const program& code, tape& t, std::FILE* in, std::FILE* out);

// Runs from operation `pc` on with a bounds check at every cell access,
// ignoring the per-block checks: where native code goes when a block's check
// fails.
stop_reason execute_checked(const program& code, std::size_t pc, tape& t, std::FILE* in, std::FILE* out);

// Runs from operation `pc`, which is 0 or a loop's head, as execute() does,
// until the run stops, or until its `jumps`-th jump back to a loop's head
// (never, for 0): then it returns nothing, with `pc` at that head and t.p
// where p is, for native code to go on from there. It also pauses when it
// goes on past the loop_end at `leave_at`, with `pc` at the operation after
// it. Once the run has gone to checked mode it no longer pauses.
std::optional<stop_reason> execute_until_jump(const program& code, std::size_t& pc, tape& t, std::FILE* in,
                                              std::FILE* out, std::uint64_t jumps, std::size_t leave_at = SIZE_MAX);
