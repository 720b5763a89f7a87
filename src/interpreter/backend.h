#pragma once

#include <cstdio>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Which engine runs translated code. Both behave the same in every respect.
enum class backend {
    automatic,   // native code for programs with loops where the machine allows it,
                 // else the interpreter
    interpreter, // execute.h
    native,      // native_x64.h; the interpreter where there is none
};

// Whether this build and machine can run native code.
bool native_available();

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out,
                        backend choice = backend::automatic);
