#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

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

// For compile_native(): no loop head to enter at.
inline constexpr std::size_t no_head = SIZE_MAX;

// Empty when executable memory cannot be had. Leaves errno as it found it.
// The whole program, run from its start by run_native().
native_program compile_native(const program& code);

// The operations in `range` only, entered at the loop `head` in it by
// run_native_from_head(), or at none (no_head). `now`, if given, is the
// tape as the run will enter at the head: it tells which layout the zero
// tests there are on, where the loops around them would be balanced on
// either (see zero_tests.h).
native_program compile_native(const program& code, std::size_t head, op_range range, const tape* now = nullptr);

// How many operations compiling `native` read, for tests that the work
// grows in proportion to the text.
std::uint64_t compile_work(const native_code& native);

// Runs `native`, compiled from `code`. When a block's bounds check fails the
// rest of the run is the interpreter's checked mode, which stops exactly
// where the text would.
stop_reason run_native(const native_code& native, const program& code, tape& t, std::FILE* in,
                       std::FILE* out);

// Goes on with a run that the interpreter paused at a jump back to the head
// that `native` was compiled for, with `pc` at that head, as run_native()
// does. A jump back leaves the same state as an entry to a loop that begins
// there, since `[` never skips.
//
// Nothing when the run goes on past the range compiled: `pc` is then the
// operation after it. Nothing too, with the run as it was and `pc` still at
// the head, when the code cannot go on there: the cells of a loop nest
// around the head are not all on the tape (the interpreter then fails where
// the text would), or the head has no code of its own (it lies within a
// run of operations compiled as one).
std::optional<stop_reason> run_native_from_head(const native_code& native, const program& code, tape& t,
                                                std::FILE* in, std::FILE* out, std::size_t& pc);
