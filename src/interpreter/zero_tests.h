#pragma once

#include <algorithm>
#include <climits>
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
// second scan comes back over none of them. With a return assumed, it may
// also move and hold zero tests of its own on those cells, as long as it
// comes back to the stop (`[>>>>]>[>]+[<]<[<<<<]`, a test in each case of
// another). The block may also end a step back from the stop, as in
// `[>]+<[<]` (see zero_test::back). As translated, a zero test is scan(a),
// that block, its adds, sets and multiplies, moves and zero tests, scan(-a).
inline constexpr std::size_t most_zero_test_changes = 8;
inline constexpr std::size_t most_zero_test_ops = 32;
inline constexpr int most_zero_test_depth = 2;

struct zero_test {
    std::size_t length = 0; // operations, from the first scan to the second; 0 for none
    std::int32_t reach = 0; // how far past the first scan's stop the block changes cells
    // The block ends a step back from the stop, toward s, as in `[>]+<[<]`
    // (a flag test that moves back onto the cell before the flag). The
    // second scan then moves first to two steps back: past the cells the
    // first scan found not 0 and on to s, the same as from the stop, when
    // the first scan went at least two steps. A stop one step past s would
    // have it test s - a first, passing over s: when s is assumed 0, that
    // is not as assumed.
    bool back = false;
};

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

// The zero test that begins at `pc`, if one does and ends before `end`,
// with every zero test assumed to end `steps` back (0 or 1; -1 for none,
// when a test holds none of its own). A loop whose body begins inside it,
// with a block after a scan or with a scan, makes it none; the caller, who
// knows where loops begin, tells that.
inline zero_test find_zero_test(const program& code, std::size_t pc, std::size_t end, std::int32_t steps = -1,
                                int depth = 0)
{
    const op& first = code[pc];
    if (first.code != opcode::scan || pc + 2 >= end)
        return {};
    const std::int32_t stride = first.a;
    end = std::min(end, pc + most_zero_test_ops);
    // From the first scan's stop: where p is, and the cells used.
    std::int64_t at = 0, lo = INT32_MAX, hi = INT32_MIN;
    std::size_t changes = 0;
    bool inner = false;
    std::size_t i = pc + 1;
    for (; i < end; ++i) {
        const op& o = code[i];
        switch (o.code) {
        case opcode::block:
            lo = std::min<std::int64_t>(lo, at + o.off);
            hi = std::max<std::int64_t>(hi, at + o.a);
            continue;
        case opcode::add:
        case opcode::set:
        case opcode::multiply:
        case opcode::term:
            if (++changes > most_zero_test_changes)
                return {};
            continue;
        case opcode::move:
            at += o.a;
            continue;
        case opcode::scan:
            break;
        default:
            return {};
        }
        if (o.a == -stride && (at == 0 || at == -stride))
            break; // the second scan
        if (steps < 0 || depth + 1 >= most_zero_test_depth)
            return {};
        const zero_test test = find_zero_test(code, i, end, steps, depth + 1);
        if (test.length == 0)
            return {};
        lo = std::min<std::int64_t>(lo, at + zero_test_lowest(o.a, steps, test.reach));
        hi = std::max<std::int64_t>(hi, at + zero_test_highest(o.a, steps, test.reach));
        at += zero_test_return(o.a, steps);
        inner = true;
        i += test.length - 1;
    }
    if (i >= end || (changes == 0 && !inner) || (stride > 0 ? lo < 0 : hi > 0))
        return {};
    return {i - pc + 1, static_cast<std::int32_t>(stride > 0 ? hi : -lo), at != 0};
}

// Goes through the block between the scans of the zero test `test` at
// `pc`, from `from`, the first scan's stop, following p through its moves
// and its own zero tests, whose returns are assumed `steps` back: calls
// change(i, here) for each add, set, multiply and term, code[i], made with
// p at `here`, and inner(i, t, here) for each zero test t in it.
template <typename Change, typename Inner>
void for_each_in_zero_test(const program& code, std::size_t pc, const zero_test& test, std::int32_t steps,
                           std::int32_t from, Change&& change, Inner&& inner)
{
    std::int32_t here = from;
    for (std::size_t i = pc + 1; i < pc + test.length - 1; ++i) {
        const op& o = code[i];
        if (o.code == opcode::block)
            continue;
        if (o.code == opcode::move) {
            here += o.a;
        } else if (o.code == opcode::scan) {
            const zero_test t = find_zero_test(code, i, pc + test.length, steps, 1);
            inner(i, t, here);
            here += zero_test_return(o.a, steps);
            i += t.length - 1;
        } else {
            change(i, here);
        }
    }
}
