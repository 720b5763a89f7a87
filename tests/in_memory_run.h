#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/backend.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Runs a text with its input and output held in memory, through the engine
// or through the reference walk, and keeps everything a run leaves behind.
struct run_outcome {
    stop_reason reason;
    std::string output;
    long input_consumed; // bytes taken from the input
    tape final_tape;

    bool operator==(const run_outcome&) const = default;
};

// Both start from `start`: a fresh tape unless a test sets one up. `jumps`
// is for backend::native_after_jumps.
run_outcome run_engine(std::string_view text, std::string_view input, const tape& start = {},
                       backend engine = backend::automatic, std::uint64_t jumps = 1);

// Each backend, for tests that run both.
inline constexpr backend both_backends[] = {backend::interpreter, backend::native};

// The jumps back after which tests that run both backends also hand a run
// from the interpreter to native code: the first two loop heads, and one a
// few turns into a loop.
inline constexpr std::uint64_t switch_points[] = {1, 2, 5};

// Empty when the walk did not stop within `budget` commands.
std::optional<run_outcome> run_reference(std::string_view text, std::string_view input,
                                         std::uint64_t budget, const tape& start = {});

// The fuzz target's reading of its bytes: one byte choosing the starting
// cell (among the first or the last 128), the text, a NUL, the input.
struct fuzz_case {
    tape start;
    std::string_view text;
    std::string_view input;
};
fuzz_case split_fuzz_input(std::string_view data); // data must not be empty
