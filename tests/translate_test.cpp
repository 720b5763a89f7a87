// What translation folds: a change to a cell is folded into the last change
// to it, across loops that become closed forms, but never across anything
// that reads the cell.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "interpreter/translate.h"

namespace {

// The operations that change cells, one word each: "add 1 6" is
// cell[1] += 6, "set 0 0" cell[0] = 0; others by their name alone.
std::string changes(const program& code)
{
    std::string out;
    for (const op& o : code) {
        std::string word;
        switch (o.code) {
        case opcode::add:
            word = "add " + std::to_string(o.off) + " " + std::to_string(o.a);
            break;
        case opcode::set:
            word = "set " + std::to_string(o.off) + " " + std::to_string(o.a);
            break;
        case opcode::multiply:
            word = "multiply";
            break;
        case opcode::output:
            word = "output";
            break;
        case opcode::input:
            word = "input";
            break;
        case opcode::counted:
            word = "counted";
            break;
        case opcode::loop_end:
            word = "loop_end";
            break;
        case opcode::scan:
            word = "scan";
            break;
        default:
            continue; // block, term, move, end
        }
        out += (out.empty() ? "" : ", ") + word;
    }
    return out;
}

struct fold_case {
    const char* text;
    const char* changes;
};

template <std::size_t n> void expect_changes(const fold_case (&cases)[n])
{
    for (const fold_case& c : cases)
        EXPECT_EQ(changes(translate(c.text)), c.changes) << c.text;
}

TEST(translate, changes_fold_into_a_clear_after_them)
{
    static const fold_case cases[] = {
        // An add, then a clear loop of the same cell: the clear alone,
        // wherever the block has got to and whatever the loop's step.
        {"+[-]", "set 0 0"},
        {">>-[+]", "set 2 0"},
        {",[>]>>+[-]<<", "input, scan, set 2 0"},
        {"+>+<[-]", "set 0 0, add 1 1"},
        {"+++[---]", "set 0 0"},
        // A loop counted by a known value: its adds fold as well.
        {"[-]++[->+++<]", "set 0 0, add 1 6"},
        {"[-]>+<++[->+++<]", "set 0 0, add 1 7"},
        // Inside a loop that stays one.
        {",[+[-]>]", "input, set 0 0, loop_end"},
        // Not across what reads the cell: output, a multiply, a loop that
        // stays one.
        {"+.[-]", "add 0 1, output, set 0 0"},
        {"+[->+<]", "add 0 1, multiply"},
        {"+>+<[->+<]>[-]", "add 0 1, add 1 1, multiply, set 1 0"},
        {"+[-.]", "add 0 1, add 0 255, output, loop_end"},
    };
    expect_changes(cases);
}

// A loop whose turns after the first add the same constants each, or only
// change its counter, is its body once, then the counter run down by a
// multiply that adds those constants; the loop around such a loop may be
// one as well.
TEST(translate, loops_whose_later_turns_add_constants)
{
    static const fold_case cases[] = {
        {"[>[->+<]<-]", "multiply, set 0 0"},
        {"[->+[->+<]>-<<]", "add 0 255, add 1 1, multiply, add 2 255, set 0 0"},
        {"[->>+[->+[->+<]>-<<]<<]", "add 0 255, add 2 0, add 3 1, multiply, add 4 255, set 2 0, set 0 0"},
        // An even step runs down to 0 or never ends; a known counter tells.
        {"[>[->+<]<--]", "multiply, add 0 254, counted"},
        {"[-]++[>[->+<]<--]", "set 0 2, multiply, set 0 0"},
        // Cell 2 gains cell 1 and 1 in the first turn, then 1 in each: a
        // multiply on the counter adds the rest, or a known counter's
        // turns do. Nested, up a whole nest.
        {"[>[->+<]>+<<-]", "multiply, add 2 1, add 0 255, multiply"},
        {"[>[->+<]>+<<---]", "multiply, add 2 1, add 0 253, multiply"},
        {"[-]+++[>[->+<]>+<<-]", "set 0 3, multiply, add 2 3, set 0 0"},
        {"[->+[->+[->+<]<]<]", "add 0 255, add 1 0, add 2 1, multiply, multiply, multiply"},
        // Later turns that gain with an even step (a counter the first turn
        // leaves at 0 would turn again), or double a cell, or copy the
        // counter, or a counter that reads another cell: loops that stay
        // loops.
        {"[>[->+<]>+<<--]", "multiply, add 2 1, add 0 254, loop_end"},
        {"[>[->++<]>[-<+>]<<-]", "multiply, multiply, add 0 255, loop_end"},
        {"[>[-]>[-]<<[->+>+<<]>>[-<<+>>]<<-]", "set 1 0, set 2 0, multiply, multiply, add 0 255, loop_end"},
        {"[>[-<+>]<-]", "multiply, add 0 255, loop_end"},
    };
    expect_changes(cases);
}

// A cell known on entry to a balanced loop of arithmetic, which its body
// makes that value again, holds it at the start of every turn: a set there
// says so, before the body's own operations.
TEST(translate, cells_a_loop_leaves_as_it_found_them)
{
    static const fold_case cases[] = {
        // The temporary of a copy, cleared before the loop and by it.
        {">>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<<-]", "set 3 0, set 3 0, multiply, multiply, add 0 255, loop_end"},
        // The loop after a move in the block: its cells from its own `[`.
        {">>>>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<<-]", "set 5 0, set 3 0, multiply, multiply, add 0 255, loop_end"},
        // Two cells, one set to a constant by the body. Known 0, the
        // second makes the loop one whose later turns change only the
        // counter.
        {">[-]+>>[-]<<<[>[-]+>[->+<]>[-<+>]<<<-]", "set 1 1, set 3 0, multiply, multiply, set 0 0"},
        // Not known on entry; known as another value; not made again by the
        // body; a loop that does not end where it began; a body that writes.
        {"[>[->+>+<<]>>[-<<+>>]<<<-]", "multiply, multiply, add 0 255, loop_end"},
        {">>>[-]+<<<[>[->+>+<<]>>[-<<+>>]<<<-]", "set 3 1, multiply, multiply, add 0 255, loop_end"},
        {">>>[-]<<<[>>>+<[->+>+<<]>>[-<<+>>]<<<<-]", "set 3 0, add 3 1, multiply, multiply, add 0 255, loop_end"},
        {">>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<-]", "set 3 0, multiply, multiply, add 1 255, loop_end"},
        {">>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<<-.]", "set 3 0, multiply, multiply, add 0 255, output, loop_end"},
    };
    expect_changes(cases);
}

// A loop whose cell is known to be 0 where its `]` tests it turns once:
// its body goes on in the block where it has got to, and what follows folds
// into it.
TEST(translate, loops_that_turn_once)
{
    static const fold_case cases[] = {
        {"[>+<[-]]>+", "add 1 2, set 0 0"},
        {",[>,.<[-]]<", "input, input, output, set 0 0"},
        {"[>[->>+<<]<[-]]", "multiply, set 0 0"},
        // Ended by a scan's 0, by a loop's end on the same cell, or a
        // multiply on it; in a loop that stays one.
        {"[>[>]+[<]]+", "scan, set 0 1, scan, set 0 1"},
        {"[[-.]]", "add 0 255, output, loop_end"},
        {"[>>[-<<+>>]]", "multiply"},
        {",[[-.]>+<-]", "input, add 0 255, output, loop_end, add 1 1, set 0 255, loop_end"},
        // Not known to be 0 there: loops that stay loops.
        {"[>+<[-]+]", "add 1 1, set 0 1, loop_end"},
        {"[>+<[-]>]", "add 1 1, set 0 0, loop_end"},
    };
    expect_changes(cases);
}

// A cell known from where a scan or a loop's end stopped, which a multiply
// then adds to, gets a set before it that says what it holds; a cell that
// an operation in the block made known needs none.
TEST(translate, cells_known_from_a_stop_before_a_multiply_into_them)
{
    static const fold_case cases[] = {
        {"[>]<[->+<]", "scan, set 0 0, multiply"},
        {",[>+.<-]>[-<+>]", "input, add 1 1, output, add 0 255, loop_end, set 0 0, multiply"},
        {",[>+.<-]>[-<+>]<[->+<]", "input, add 1 1, output, add 0 255, loop_end, set 0 0, multiply, multiply"},
        {"[-]>[-<+>]", "set 0 0, multiply"},
        {"[>]<[->+<]>[-<<+>>]", "scan, set 0 0, multiply, multiply"},
    };
    expect_changes(cases);
}

} // namespace
