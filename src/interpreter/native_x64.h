#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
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

struct compile_options {
    // Compiling gives up, returning nothing, soon after this is set.
    const std::atomic<bool>* cancel = nullptr;
    // Keep what run_native_at needs.
    bool entries = false;
};

// Empty when executable memory cannot be had. Leaves errno as it found it.
native_program compile_native(const program& code, const compile_options& options = {});

// How many operations compiling `native` read, for tests that the work
// grows in proportion to the text.
std::uint64_t compile_work(const native_code& native);

// Runs `native`, compiled from `code`. When a block's bounds check fails the
// rest of the run is the interpreter's checked mode, which stops exactly
// where the text would.
stop_reason run_native(const native_code& native, const program& code, tape& t, std::FILE* in,
                       std::FILE* out);

// Goes on with a run that the interpreter has taken to the jump back to the
// loop head at `pc` (see execute_watched), on `t` as it left it, in native
// code compiled with compile_options::entries. Nothing when native code
// cannot go on from there: the interpreter then goes on itself.
std::optional<stop_reason> run_native_at(const native_code& native, const program& code, std::size_t pc,
                                         tape& t, std::FILE* in, std::FILE* out);
