#pragma once

#include <atomic>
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

// When the interpreter is to stop at a jump back to a loop's head, so that
// native code can go on from there: once `ready` is set (by the thread that
// compiles it), or at the `jumps`-th jump back, whichever comes first.
struct jump_watch {
    const std::atomic<bool>* ready = nullptr;
    std::uint64_t jumps = 0; // 0: not counted

    bool due()
    {
        if (jumps != 0 && --jumps == 0)
            return true;
        return ready != nullptr && ready->load(std::memory_order_acquire);
    }
};

// Runs from operation `pc`, which is 0 or a loop's head, as execute() does,
// until the run stops, or until `watch` is due at a jump back: then it returns
// nothing, with `pc` at the loop's head and t.p where p is. Once the run has
// gone to checked mode it never stops for the watch.
std::optional<stop_reason> execute_watched(const program& code, std::size_t& pc, tape& t, std::FILE* in,
                                           std::FILE* out, jump_watch& watch);
