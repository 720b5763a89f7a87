// The loop structure with zero tests ([>]+[<]) assumed to end a step back
// from where they began, or there: which loops that makes balanced, and
// the cells they then use, which native code checks once on entry. A loop
// whose `]` comes right after a scan, on the 0 it stopped at, turns once
// and is no loop: the `-` before such a `]` keeps it one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "interpreter/loops.h"
#include "interpreter/translate.h"

namespace {

struct assumed_case {
    const char* text;
    std::int32_t steps; // -1: zero tests are scans
    bool balanced;      // its first loop
    std::int32_t lo = 0, hi = -1;
};

TEST(loops, balanced_by_their_zero_tests)
{
    static const assumed_case cases[] = {
        // The marker at s: back one step to the loop's cell.
        {"[>[>]+[<]-]", -1, false},
        {"[>[>]+[<]-]", 1, true, 0, 3}, // the cell before, s and the next two
        {"[>[>]+[<]-]", 0, false},
        // s the 0: back where it began, and a window of three cells.
        {"[>[>]+[<]<]", 0, true, 0, 4},
        {"[>[>]+[<]<]", 1, false},
        {"[>>[>>]+[<<]<<]", 0, true, 0, 8},
        // Leftwards.
        {"[<<<[<]+[>]>>]", 1, true, -5, 0},
        {"[<<[<<]+[>>]>>]", 0, true, -8, 0},
        // Around an inner loop, and cells used past the window.
        {"[->>>+[->>[>]+[<]>>>[-]<<<<]<<<]", 1, true, 0, 7},
        {"+[>[>]+[<]>>>>>>[-]<<<<<<-]", 1, true, 0, 6},
        // Cells past the first scan's stop changed between the scans: the
        // window reaches as far past its last cell.
        {"[>[>]+>>+<<[<]-]", 1, true, 0, 5},
        {"[>[>]>+<[<]<]", 0, true, 0, 5},
        {"[<<<[<]+<-<+>>[>]>>]", 1, true, -7, 0},
        {"[>[>]>>[-<<+>>]<<[<]-]", 1, true, 0, 5}, // a multiply loop
        // A zero test in each case of another, which comes back to the stop.
        {"[>[>>]>[>]>>+<<[<]<[<<]<]", 0, true, 0, 13},
        {"[>[>>]>[>]>>+<<[<]<[<<]<]", 1, false},
        {"[>>[>]>>[>]+[<]<[<]<]", 1, true, 0, 8},
        {"[>[>>]>[>]>[>]+[<]<[<]<[<<]<]", 0, false}, // too deep
        {"[>[>]+>[<]<]", 0, false},                  // back from past the stop
        // Not: a cell before the stop, or on both sides of it.
        {"[>[>]+<+>[<]-]", 1, false},
        {"[>[>]<+>>+<[<]-]", 1, false},
        // Not zero tests: a loop's body after the first scan, a move
        // between the scans, scans of different strides, a plain scan.
        {"[>[>][+[<]-]<]", 1, false},
        {"[>[>]+[[<]>]<]", 1, false}, // a loop's body that begins with the second scan
        {"[>[>]+>[<]<<]", 1, false},
        {"[>[>]+[<<]<]", 1, false},
        {"[>[>]+[<]<[>]<]", 0, false},
    };
    for (const assumed_case& c : cases) {
        const program code = translate(c.text);
        const loop_structure structure = find_loops(code, whole(code), c.steps);
        ASSERT_FALSE(structure.loops.empty()) << c.text;
        const loop_info& loop = structure.loops[0];
        EXPECT_EQ(loop.balanced != 0, c.balanced) << c.text << " with " << c.steps;
        if (c.balanced) {
            EXPECT_EQ(loop.lo, c.lo) << c.text << " with " << c.steps;
            EXPECT_EQ(loop.hi, c.hi) << c.text << " with " << c.steps;
            EXPECT_EQ(loop.calls, 0U) << c.text;
        }
    }
}

// Where the first zero test from a loop's head begins, which native code
// reads on the tape to tell which layout its tests are on.
TEST(loops, the_next_zero_test_from_a_head)
{
    static const struct {
        const char* text;
        std::optional<std::int64_t> start;
    } cases[] = {
        {"[>>[>]+[<]<<-]", 2},
        {"[<<[<]+[>]>>-]", -2},
        {"[>[>]+>>+<<[<]<-]", 1},            // a block between the scans
        {"[>[->+<.]>>[>]+[<]<<<]", 3},       // past a loop, as if it did not turn
        {"[>[>[-.]<-]>>[>]+[<]<<<]", 3},     // past one whose end moves back
        {"[>[<]>>[>]+[<]<<]", std::nullopt}, // another scan first
        {"[>[>[>]+[<]-]<-]", 2},             // in a loop inside
        {"[>[>][+[<]-]<-]", std::nullopt},   // a loop's body begins in it
        {"[>>-]", std::nullopt},             // none at all
    };
    for (const auto& c : cases) {
        const program code = translate(c.text);
        const loop_structure structure = find_loops(code);
        ASSERT_FALSE(structure.loops.empty()) << c.text;
        EXPECT_EQ(next_zero_test_start(code, structure, head_of(code, structure.loops[0]), code.size()), c.start)
            << c.text;
    }
}

TEST(loops, zero_tests_counted_wherever_they_are)
{
    static const std::pair<const char*, std::size_t> cases[] = {
        {"+[>]+[<]", 1},   {"[>]+[<]>[>]+[<]", 2}, {"+[>[>]+[<]-]", 1},
        {"[>][+[<]-]", 0}, {"[>]+[[<]-]", 0},      {"[>]>[<]", 0},
    };
    for (const auto& [text, count] : cases) {
        const program code = translate(text);
        EXPECT_EQ(find_loops(code).zero_tests, count) << text;
    }
}

} // namespace
