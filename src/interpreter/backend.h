#pragma once

#include <cstdint>
#include <cstdio>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Which engine runs translated code. Both behave the same in every respect.
enum class backend {
    automatic,   // native code for programs with loops where the machine allows it,
                 // else the interpreter; a large program starts in the
                 // interpreter while its native code compiles on another thread
    interpreter, // execute.h
    native,      // native_x64.h; the interpreter where there is none
    // For tests: the interpreter until its `jumps`-th jump back to a loop's
    // head, then native code compiled there goes on from that head (or from
    // a later one where it cannot).
    native_after_jumps,
};

// Whether this build and machine can run native code.
bool native_available();

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out,
                        backend choice = backend::automatic, std::uint64_t jumps = 0);
