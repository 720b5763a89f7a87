#pragma once

#include <cstdio>
#include <memory>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Operations turned into x86-64 machine code, run in place of the
// interpreter with exactly its behaviour.
struct native_code;

struct native_code_deleter {
    void operator()(native_code* code) const;
};
using native_program = std::unique_ptr<native_code, native_code_deleter>;

// Empty when executable memory cannot be had. Leaves errno as it found it.
native_program compile_native(const program& code);

// How many operations compiling `native` read, for tests that the work
// grows in proportion to the text.
std::uint64_t compile_work(const native_code& native);

// Runs `native`, compiled from `code`. When a block's bounds check fails the
// rest of the run is the interpreter's checked mode, which stops exactly
// where the text would.
stop_reason run_native(const native_code& native, const program& code, tape& t, std::FILE* in,
                       std::FILE* out);
