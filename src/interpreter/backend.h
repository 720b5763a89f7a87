#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Which engine runs translated code. All behave the same in every respect.
enum class backend {
    // The interpreter until the first jump back to a loop's head, then
    // native code, where the machine allows it, for the stretch of the text
    // around that loop, and so on: what runs only once is not worth
    // compiling.
    automatic,
    interpreter, // execute.h
    native,      // native_x64.h from the start; the interpreter where there is none
    // For tests: as automatic, at the `jumps`-th jump back, with stretches
    // that begin one operation long (one loop, whatever its length) and
    // double from there.
    native_after_jumps,
};

// How many operations the first stretch compiled may take in; one loop is
// compiled whole, however long.
inline constexpr std::size_t first_range_compiled = 4096;

// Whether this build and machine can run native code.
bool native_available();

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out,
                        backend choice = backend::automatic, std::uint64_t jumps = 1);
