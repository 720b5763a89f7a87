#pragma once

#include <cstdio>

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
