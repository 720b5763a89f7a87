#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "interpreter/ops.h"

// The loop structure of translated code: a pass after translation that finds
// every loop and what the backends need to know of it, in one walk over the
// operations whatever the shape of the text (shared heads, deep nests, long
// bodies).
//
// A loop is the operations from its head (the first operation of its body,
// where its `loop_end` jumps back to) to its `loop_end`. Several loops can
// share one head (`[[`); the outer one contains the inner one.
struct loop_info {
    // pc of its loop_end, whose `a` is the loop's head. A program has fewer
    // than 2^28 operations (native code takes fewer still), which leaves
    // room for the flags below.
    std::uint32_t end : 28 = 0;
    // Its body is one block with nothing but cell operations in it: p moves
    // only at its loop_end, by that loop_end's `off`.
    std::uint32_t single_block : 1 = 0;
    // p is back where it was at the head after every turn, and no loop in
    // it moves p by a distance unknown before it runs (a scan) or by a
    // different one each turn. Every operation in it then uses a cell at a
    // fixed offset from p at the head, and no further from it than the tape
    // is long: a loop that reaches further could never pass its check on
    // entry, and is not counted as balanced.
    std::uint32_t balanced : 1 = 0;
    // It reads input, writes output or may stop the run (an invalid byte).
    std::uint32_t io : 1 = 0;
    // It runs a scan, which may call into the library.
    std::uint32_t calls : 1 = 0;
    // For a balanced loop, the cells that it and the loops in it use, as
    // offsets from p at its head: lo .. hi. Empty (lo > hi) when none.
    std::int16_t lo = 0;
    std::int16_t hi = -1;
};

// Kept small: a deep nest has one for each of tens of thousands of loops.
static_assert(sizeof(loop_info) == 8);

// The first operation of the loop's body, where its loop_end jumps back to.
inline std::size_t head_of(const program& code, const loop_info& loop)
{
    return static_cast<std::size_t>(code[loop.end].a);
}

struct loop_structure {
    // In the order of their heads; of loops that share a head, the
    // outermost first. A loop's parent comes before it.
    std::vector<loop_info> loops;
    // Scans in the range, in a loop or not (a zero test's two included).
    std::size_t scans = 0;
    // Zero tests (see zero_tests.h) in the range, in a loop or not.
    std::size_t zero_tests = 0;
    // -1, or the steps back (0 or 1) that every zero test is assumed to
    // end at: then each is a move of known length, which does not make
    // the loops around it unbalanced and calls nothing.
    std::int32_t zero_test_steps = -1;
};

// The loops in `range`, with every zero test assumed to end `zero_test_steps`
// back if that is 0 or 1.
loop_structure find_loops(const program& code, op_range range, std::int32_t zero_test_steps = -1);
inline loop_structure find_loops(const program& code)
{
    return find_loops(code, whole(code));
}

// Where the first zero test (see zero_tests.h) that runs from `pc` on
// begins, as an offset from p at `pc`: p followed through moves and loop
// ends, as if no loop turned. Nothing when another scan, or `end`, comes
// first, or when it lies more than a few hundred operations on.
std::optional<std::int64_t> next_zero_test_start(const program& code, const loop_structure& structure, std::size_t pc,
                                                 std::size_t end);

// The loops in no other loop, in order: each from its head to its
// loop_end, inclusive.
std::vector<op_range> top_level_loops(const program& code);
