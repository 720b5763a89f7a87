#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/ops.h"

// Zero tests: `[>]+[<]`, the way a text tests a cell for 0 when `[` cannot
// skip. From a marker cell s, the first scan stops on the first 0 past s,
// which is x itself when x (the cell after s) is 0, and the cell after x
// when it is not; the `+` marks that cell, and the second scan comes back.
//
// Where the second scan stops does not depend on where the first stopped:
// it moves first, past the cells the first scan found not 0, and tests s
// and the cells before it in turn. So p ends on the first 0 of s, s - a,
// s - 2a, ... (a the first scan's stride), as fixed a place as any move
// whenever the cells there keep their values from turn to turn. The usual
// layouts are 0 1 x 0 (the marker 1 at s: p ends one step back) and 0 x 0
// (s is the 0: p ends where it began).
//
// Native code may assume one of the two for every zero test of a loop, so
// that the loop counts as balanced and its cells stay in registers; it
// tests the assumption each time, along with where the first scan stops
// among the next zero_test_window cells, and where either fails it goes on
// in code made without the assumption.
//
// As translated, a zero test is four operations: scan(a), the block of the
// cell the scan stopped on, the set of that cell (the translation knows it
// was 0), scan(-a).
inline constexpr std::size_t zero_test_ops = 4;

// How many cells past s the first scan is assumed to stop within: x or
// the cell after it, when s is the marker (0 1 x f from the 1); and when s
// is 0, the marker that follows it as well (0 1 x f from the 0).
inline std::int32_t zero_test_window(std::int32_t steps)
{
    return 3 - steps;
}

// Whether a zero test begins at `pc`; `loop_inside` says whether a loop's
// body begins in it (with the block after the first scan, or with the
// second scan), which makes it none.
inline bool is_zero_test(const program& code, std::size_t pc, bool loop_inside)
{
    const op& first = code[pc];
    return first.code == opcode::scan && !loop_inside && pc + zero_test_ops < code.size() &&
           code[pc + 1].code == opcode::block && code[pc + 1].off == 0 && code[pc + 1].a == 0 &&
           code[pc + 2].code == opcode::set && code[pc + 2].off == 0 && code[pc + 3].code == opcode::scan &&
           code[pc + 3].a == -first.a;
}

// Where p ends, from s, when s's own cell is 0 (steps = 0) or when it is
// not and the one before it is (steps = 1).
inline std::int32_t zero_test_return(std::int32_t stride, std::int32_t steps)
{
    return -steps * stride;
}

// The cells a zero test uses when its return is assumed, from s: the ones
// that decide where p ends, and the window the first scan may stop in.
inline std::int32_t zero_test_lowest(std::int32_t stride, std::int32_t steps)
{
    return stride > 0 ? zero_test_return(stride, steps) : zero_test_window(steps) * stride;
}
inline std::int32_t zero_test_highest(std::int32_t stride, std::int32_t steps)
{
    return stride > 0 ? zero_test_window(steps) * stride : zero_test_return(stride, steps);
}
