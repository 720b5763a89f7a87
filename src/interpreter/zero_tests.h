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
// Between the scans, the block of the cell the first one stopped on may
// change that cell (the translation knows it was 0, so `+` is a set) and
// cells past it on the side the scan went, as in `[>]+>>+<<[<]`, which sets
// a flag that tells one stop from the other, or `[>]>>[-<<+>>]<<[<]`: the
// second scan comes back over none of them. As translated, a zero test is
// scan(a), that block, its adds, sets and multiplies, scan(-a).
inline constexpr std::size_t most_zero_test_changes = 8;

struct zero_test {
    std::size_t length = 0; // operations, from the first scan to the second; 0 for none
    std::int32_t reach = 0; // how far past the first scan's stop the block changes cells
};

// The zero test that begins at `pc`, if one does and ends before `end`. A
// loop whose body begins inside it, with the block after the first scan or
// with the second scan, makes it none; the caller, who knows where loops
// begin, tells that.
inline zero_test find_zero_test(const program& code, std::size_t pc, std::size_t end)
{
    const op& first = code[pc];
    if (first.code != opcode::scan || pc + 3 >= end || code[pc + 1].code != opcode::block)
        return {};
    const op& block = code[pc + 1];
    if (first.a > 0 ? block.off < 0 : block.a > 0)
        return {};
    std::size_t changes = 0;
    const auto is_change = [](opcode c) {
        return c == opcode::add || c == opcode::set || c == opcode::multiply || c == opcode::term;
    };
    while (changes < most_zero_test_changes && pc + 2 + changes < end && is_change(code[pc + 2 + changes].code))
        ++changes;
    const std::size_t last = pc + 2 + changes;
    if (changes == 0 || last >= end || code[last].code != opcode::scan || code[last].a != -first.a)
        return {};
    return {changes + 3, first.a > 0 ? block.a : -block.off};
}

// How many cells past s the first scan is assumed to stop within: x or
// the cell after it, when s is the marker (0 1 x f from the 1); and when s
// is 0, the marker that follows it as well (0 1 x f from the 0).
inline std::int32_t zero_test_window(std::int32_t steps)
{
    return 3 - steps;
}

// Where p ends, from s, when s's own cell is 0 (steps = 0) or when it is
// not and the one before it is (steps = 1).
inline std::int32_t zero_test_return(std::int32_t stride, std::int32_t steps)
{
    return -steps * stride;
}

// The cells a zero test uses when its return is assumed, from s: the ones
// that decide where p ends, the window the first scan may stop in, and as
// far past it as the block between the scans reaches.
inline std::int32_t zero_test_lowest(std::int32_t stride, std::int32_t steps, std::int32_t reach)
{
    return stride > 0 ? zero_test_return(stride, steps) : zero_test_window(steps) * stride - reach;
}
inline std::int32_t zero_test_highest(std::int32_t stride, std::int32_t steps, std::int32_t reach)
{
    return stride > 0 ? zero_test_window(steps) * stride + reach : zero_test_return(stride, steps);
}
