// The translating engine against the plain walk: same output, same input
// consumed, same stop, and the same tape when the text ends normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "in_memory_run.h"
#include "ring_texts.h"

namespace {

// Enough for a scan across the whole tape; a text still running after this
// many commands is taken as one that may never end, and skipped.
constexpr std::uint64_t budget = 60'000;

// Runs both; returns false when the walk did not stop within the budget.
bool expect_same(std::string_view text, std::string_view input, const tape& start = {},
                 std::uint64_t commands = budget)
{
    const std::optional<run_outcome> expected = run_reference(text, input, commands, start);
    if (!expected)
        return false;
    const auto compare = [&](backend engine, std::uint64_t jumps) {
        const run_outcome got = run_engine(text, input, start, engine, jumps);
        SCOPED_TRACE(testing::Message() << "backend " << static_cast<int>(engine) << " after " << jumps
                                        << " jumps back, starting at cell " << start.p << " holding "
                                        << int{on_tape(start.p) ? start.memory[start.p] : 0});
        EXPECT_EQ(got.reason, expected->reason) << "text: " << text;
        EXPECT_EQ(got.output, expected->output) << "text: " << text;
        EXPECT_EQ(got.input_consumed, expected->input_consumed) << "text: " << text;
        // After an error only the streams are observable; at the end the
        // whole machine must agree.
        if (expected->reason == stop_reason::end) {
            EXPECT_TRUE(got.final_tape == expected->final_tape) << "text: " << text;
        }
    };
    for (const backend engine : both_backends)
        compare(engine, 0);
    compare(backend::automatic, 1);
    for (const std::uint64_t jumps : switch_points)
        compare(backend::native_after_jumps, jumps);
    return true;
}

// Runs `text` from cell `at` holding each value 0 .. 255 in turn, with the
// cells from 3 before it to `reach` after it holding fill(cell, value);
// returns how many runs were compared.
template <typename Fill>
int compare_every_value(const std::string& text, std::string_view input, std::int64_t at, std::int64_t reach,
                        Fill fill, std::uint64_t commands)
{
    int compared = 0;
    for (int value = 0; value < 256; ++value) {
        tape start;
        start.p = at;
        for (std::int64_t i = std::max<std::int64_t>(at - 3, 0); i < std::min<std::int64_t>(at + reach, tape_size); ++i)
            start.memory[i] = fill(i, value);
        start.memory[at] = static_cast<std::uint8_t>(value);
        compared += expect_same(text, input, start, commands) ? 1 : 0;
    }
    return compared;
}

// Random texts rich in everything the translation treats specially.
struct text_generator {
    std::mt19937_64 rng;

    int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

    std::string run_of(char a, char b, int max_length)
    {
        std::string s;
        for (int n = 1 + pick(max_length); n > 0; --n)
            s.push_back(pick(4) == 0 ? b : a);
        return s;
    }

    std::string idiom()
    {
        static const char* const bodies[] = {
            "-", "+", "--", "---", "++", "-----", "->+<", "-<+>", ">+<-", "->++>+++<<",
            "--->+<", "-->+<", "++>-<", ">+<", "", ">", "<", ">>", "<<", ">>>", "-<<->>",
            "->+<+>>-<<", "+++++>+<", "->>-<<", ">-<", "-->>+<<",
        };
        return std::string("[") + bodies[pick(std::size(bodies))] + "]";
    }

    // A loop likely to end: a counter on its own cell, moves that come back.
    std::string loop(int depth)
    {
        std::string inner = body(depth + 1, 1 + pick(6));
        int net = 0;
        for (const char c : inner)
            net += c == '>' ? 1 : c == '<' ? -1 : 0;
        if (pick(4) != 0)
            inner += std::string(static_cast<std::size_t>(std::abs(net)), net > 0 ? '<' : '>');
        return "[" + inner + (pick(4) == 0 ? "--]" : "-]");
    }

    std::string body(int depth, int items)
    {
        std::string s;
        for (int i = 0; i < items; ++i) {
            switch (pick(16)) {
            case 0: case 1: case 2: s += run_of('+', '-', 5); break;
            case 3: s += run_of('-', '+', 5); break;
            case 4: case 5: s += run_of('>', '<', 3); break;
            case 6: s += run_of('<', '>', 3); break;
            case 7: s += '.'; break;
            case 8: s += ','; break;
            case 9: case 10: s += idiom(); break;
            case 11: case 12:
                if (depth < 3)
                    s += loop(depth);
                break;
            case 13:
                // Stretches of spaces and line feeds, inside runs and between commands.
                for (int n = 1 + pick(4); n > 0; --n)
                    s += pick(2) == 0 ? ' ' : '\n';
                break;
            case 14: s += pick(3) == 0 ? "[" : "]"; break; // strays
            case 15:
                if (pick(8) == 0)
                    s += static_cast<char>(pick(2) == 0 ? 'x' : 1 + pick(255));
                break;
            }
        }
        return s;
    }

    tape start()
    {
        tape t;
        switch (pick(4)) {
        case 0: break; // fresh
        case 1: t.p = pick(8); break;
        case 2: t.p = tape_size - 1 - pick(8); break;
        case 3: t.p = pick(static_cast<int>(tape_size)); break;
        }
        if (pick(2) == 0) {
            for (std::int64_t i = std::max<std::int64_t>(t.p - 20, 0);
                 i < std::min<std::int64_t>(t.p + 20, tape_size); ++i)
                t.memory[i] = static_cast<std::uint8_t>(pick(3) == 0 ? 0 : pick(256));
        }
        return t;
    }

    std::string input()
    {
        std::string s;
        for (int n = pick(12); n > 0; --n)
            s.push_back(static_cast<char>(pick(256)));
        return s;
    }
};

TEST(differential, random_texts)
{
    text_generator gen{std::mt19937_64(20261222)};
    int compared = 0;
    const int tries = 20000;
    for (int i = 0; i < tries; ++i) {
        const std::string text = gen.body(0, 1 + gen.pick(14));
        const std::string input = gen.input();
        const tape start = gen.start();
        compared += expect_same(text, input, start) ? 1 : 0;
        if (testing::Test::HasFailure())
            break;
    }
    // Most texts stop; the rest were skipped as too long for the walk.
    EXPECT_GT(compared, tries / 2);
}

// Loops one after another, in no other loop, each turning a few times:
// native code compiled a stretch of the text at a time, the interpreter
// between stretches, and stretches that native code cannot enter (a nest
// whose cells are not all on the tape). Long texts take several stretches
// of the length the default run compiles.
TEST(differential, loops_one_after_another)
{
    // Loops that end, each leaving p further right.
    static const char* const ending[] = {
        "++[->+<.]>", "+++[>++[->+<]<-]>>", "++[>,.<-]>", "++[->++>+<<]>>", "++[>+++[>++<-]<-]>>[.-]>",
        "+++[>[-]+>+<<-]>>", "++[>+>[->+<]<<-]>>>", "+[.>+<-]>",
    };
    text_generator gen{std::mt19937_64(20261223)};
    int compared = 0, long_compared = 0;
    const int tries = 3000;
    for (int i = 0; i < tries; ++i) {
        std::string text;
        const bool long_text = i % 100 == 0;
        for (int n = long_text ? 1500 : 1 + gen.pick(12); n > 0; --n) {
            if (long_text || gen.pick(2) == 0)
                text += ending[gen.pick(std::size(ending))];
            else
                text += std::string(static_cast<std::size_t>(1 + gen.pick(3)), '+') + gen.loop(0);
            if (!long_text && gen.pick(3) == 0)
                text += gen.body(1, 1 + gen.pick(3));
        }
        const tape start = gen.start();
        const bool same = expect_same(text, gen.input(), start, long_text ? 20'000'000 : budget);
        compared += same ? 1 : 0;
        long_compared += same && long_text ? 1 : 0;
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(compared, tries / 3) << compared;
    EXPECT_EQ(long_compared, tries / 100); // each of them ends
}

// A loop with thousands of scans in it, more than native code tests in
// line: each then calls out. Scans of strides 1 to 3 both ways over a run of
// cells 21 .. 32 (from p at the start), between zeros, with writes and
// output between; then the same with every cell nonzero on one side, so
// that the scans run off the tape's end or its start.
TEST(differential, loops_dense_with_scans)
{
    static const char* const items[] = {"[>]<[<]>", "[>>]<<[<<]>>", "[>>>]<<<[<<<]>>>", "+[>]<[<]>-", "[>]<.[<]>"};
    std::mt19937_64 rng(20261224);
    // Cells 21 .. 32 hold 1, the counter in cell 40 turns the loop twice,
    // and each item leaves p at cell 21.
    std::string text = std::string(21, '>');
    for (int n = 0; n < 12; ++n)
        text += "+>";
    text += std::string(7, '>') + "++[" + std::string(19, '<');
    for (int n = 0; n < 2100; ++n)
        text += items[rng() % std::size(items)];
    text += std::string(19, '>') + "-]";

    tape clean;
    tape near_end;
    near_end.p = tape_size - 45;
    tape full_right = near_end; // every cell from 21 on nonzero: the scans right run off the end
    std::fill(full_right.memory + full_right.p + 21, full_right.memory + tape_size, 7);
    tape full_left; // every cell left of 21 nonzero: the scans left run off the start
    full_left.p = 2;
    std::fill(full_left.memory, full_left.memory + 23, 7);
    for (const tape& start : {clean, near_end, full_right, full_left})
        EXPECT_TRUE(expect_same(text, "", start, 2'000'000)) << "the walk did not stop";
}

// Each loop idiom entered with every value of its cell, at both ends of the
// tape, among cells that are all zero, all nonzero or mixed.
TEST(differential, idioms_with_every_value_at_both_ends)
{
    // Steps of every power of two among them: 2, 4, 8, 16 and 128.
    static const std::string idioms[] = {
        "[-]", "[+]", "[--]", "[---]", "[++++]", "[->+<]", "[-<+>]", "[>+<-]", "[->++>+++<<]",
        "[--->+<]", "[-->+<]", "[++>-<]", "[>+<]", "[]", "[>]", "[<]", "[>>]", "[<<]", "[>>>]",
        "[<<<<]", "[->+<+>>-<<]", "[+++++>+<]", "[>-<<+>]", "[++++++>+<]", "[--------]",
        "[++++++++++++++++>-<]", "[" + std::string(128, '+') + ">+<]",
        // A move right before a scan, with and without a loop jumping back
        // to the scan.
        ">[<]", "<<[>>]<", ">>[[<]>-]", "<[[>>]<<<-]",
    };
    std::mt19937_64 rng(7);
    int compared = 0;
    for (const std::string& idiom : idioms) {
        const std::string text = idiom + ".<.>>.<";
        for (const std::int64_t at : {0L, 1L, 2L, 5000L, tape_size - 3, tape_size - 2, tape_size - 1}) {
            for (int fill = 0; fill < 3; ++fill) {
                tape start;
                for (std::uint8_t& cell : start.memory)
                    cell = fill == 0 ? 0 : fill == 1 ? 1 : static_cast<std::uint8_t>(rng() % 4);
                start.p = at;
                for (int value = 0; value < 256; ++value) {
                    start.memory[at] = static_cast<std::uint8_t>(value);
                    compared += expect_same(text, "", start) ? 1 : 0;
                }
                ASSERT_FALSE(testing::Test::HasFailure()) << idiom;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Linear loops with long bodies, of hundreds and thousands of commands,
// give the same result as the walk.
TEST(differential, long_linear_loops)
{
    std::string just_over = "[-";
    for (int i = 0; i < 100; ++i)
        just_over += ">+<"; // 301 commands in all
    just_over += "]";
    std::string far_over = "[";
    for (int i = 0; i < 2000; ++i)
        far_over += i % 2 == 0 ? ">++<" : ">>+<<";
    far_over += "-]";
    int compared = 0;
    for (const std::string& loop : {just_over, far_over}) {
        for (const int value : {1, 2, 7, 128, 255}) {
            tape start;
            start.p = 5000;
            start.memory[5000] = static_cast<std::uint8_t>(value);
            compared += expect_same(loop + ">.>.", "", start, 5'000'000) ? 1 : 0;
        }
    }
    EXPECT_EQ(compared, 10);
}

// Loops that walk the tape, adding to and setting the cells around them and
// moving multiples of one cell to others, run until they meet a zero or walk
// off either end, from any place on tapes
// with zeros near and far. Native code keeps such a loop's cells in
// registers and stores them late, so the tape and the error point must
// still come out exactly as the walk has them.
TEST(differential, walking_loops_on_every_kind_of_tape)
{
    static const char* const walks[] = {
        "[+>]",
        "[->]",
        "[+<]",
        "[>+]",
        "[<-]",
        "[>>+]",
        "[<<<-->+]",
        "[++>+<<]",
        "[+>++>]",
        "[>+<+++>>>]",
        "[-<+<]",
        "[[-]>]",
        "[[-]+<]",
        "[>>+<-<+>>>]",
        "[+-<]",
        "[<+>+++<<]",
        "[>+<[-]-->>]",
        "[>+<<+>>>]",
        "[+>+>+>+>+>+>+>+<<<<<<]",             // eight cells
        "[+>+>+>+>+>+>+>+>+<<<<<<<]",          // nine
        "[+>+>+>+>+>+>+>+>+>+>+<<<<<<<<<]",    // eleven: the most native code keeps in registers
        "[+>+>+>+>+>+>+>+>+>+>+>+<<<<<<<<<<]", // twelve
        "[>>>>>>>>>>+<<<<<<<<<<+>>>]",         // cells far apart
        "[+<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<]", // long stride
        // Multiples of a cell moved to others, into the cells the next turn
        // uses or not, with factors of 1 and more, odd steps of 1 and more.
        "[[->+<]>]",
        "[-[->>+<<]>>]",
        "[[->+>+++<<]>>]",
        "[[-<+>]<]",
        "[[--->+<]>]",
        "[+[-<<+++>>]>>>]",
        "[-[->+>+<<]>[-<+>]>]",
        "[>[-<+>]+>]",
        "[[-]+[->+<]>]",
        // Constants added around the multiples: before anything reads the
        // cell, after a product lands in it, into a cell just cleared.
        "[[->>>+<<<]<+>>>>-]",
        "[>++<[->+<]>-]",
        "[>[-]<[->+<]>]",
        "[>[-]<[->+++<]>+]",
        "[>[-]+<[->+<]>]",
        "[[-]>[-]<[->+<]>+]",
        "[>>[-<+>>+<]>[-<+>]<<+>>>>>>>>>]",
        "[+[-]+++>[->++<]<<]",
        "[[->+<]+[->-<]>>]",
        // A cell that no turn reads changed more than once: set first, or
        // added to first; set again after a product lands in it.
        "[>+[-]>+[-<+>]<-<<<]",
        "[>[-]+++>[-<++>]<->>]",
        "[>-->[-<+>]<+++<[->>+<<]>>>]",
        "[>[-]<[->+>+<<]>[-]+>>]",
        "[[->+>+>+>+>+>+>+<<<<<<<]>]",             // eight cells
        "[[->+>+>+>+>+>+>+>+<<<<<<<<]>]",          // nine
        "[[->+>+>+>+>+>+>+>+>+>+<<<<<<<<<<]>]",    // eleven
        "[[->+>+>+>+>+>+>+>+>+>+>+<<<<<<<<<<<]>]", // twelve
        // Bodies made from their net effect: a move taken away in place, two
        // cells given the same sum with different constants, and moves of
        // x + 1 less 1 into two cells that each take the other's value.
        "[>[-<->]>]",
        "[>[-]>[-]<<[->+>+<<]>>>[-<+<+>>]<+<++>>>]",
        "[<+[->>>+<<<]>>>-<<>+[->+<]>-<<>>+[-<+<<+>>>]<-<<-><+[->>>+<<<]>>>-<<>>>]",
    };
    std::mt19937_64 rng(12);
    int compared = 0;
    for (const char* walk : walks) {
        // Alone, and after a product that leaves its value in a scratch
        // register, which the walk must not take for a cell's.
        for (const std::string& text : {std::string(walk) + ".<.>>.", ">[-<+++>]<" + std::string(walk) + ".<.>>."}) {
            for (const std::int64_t at :
                 {0L, 1L, 2L, 70L, 5000L, tape_size - 71, tape_size - 3, tape_size - 2, tape_size - 1}) {
                // No zero anywhere; zeros far apart; zeros close together; a
                // tape of small values that the adds turn into zeros.
                for (const int zero_one_in : {0, 3000, 20, 3}) {
                    tape start;
                    for (std::uint8_t& cell : start.memory) {
                        cell = zero_one_in == 0 ? static_cast<std::uint8_t>(1 + rng() % 255)
                               : rng() % static_cast<std::uint64_t>(zero_one_in) == 0
                                   ? 0
                                   : static_cast<std::uint8_t>(1 + rng() % 255);
                    }
                    start.p = at;
                    for (const int value : {1, 255, 128, 7}) {
                        start.memory[at] = static_cast<std::uint8_t>(value);
                        compared += expect_same(text, "", start, 2'000'000) ? 1 : 0;
                    }
                    ASSERT_FALSE(testing::Test::HasFailure()) << text;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Walking loops that begin where one or two loops around them begin, as in
// `,+[[[->>+<<]>>-]<<.,+]`: the walk runs as a loop of its own inside
// their heads, and their ends jump back to its entry.
TEST(differential, walking_loops_sharing_their_head_with_loops_around_them)
{
    static const char* const walks[] = {"[[->>+<<]>>-]", "[+>]", "[->>]", "[>+<-<]", "[-[->+<]>]", "[+>+>>]"};
    static const char* const around[][2] = {
        {"[", "<<<-]"}, {"[", ">.>-]"}, {"+[[", "<]<<-]"}, {"[", ",+]"}, {",+[", ">>[-]<<.,+]"},
    };
    std::mt19937_64 rng(29);
    int compared = 0;
    for (const char* walk : walks) {
        for (const auto& [before, after] : around) {
            const std::string text = std::string(before) + walk + after + ".<.>>.";
            for (const std::int64_t at : {0L, 3L, 5000L, tape_size - 40, tape_size - 3, tape_size - 1}) {
                for (const int zero_one_in : {0, 20, 3}) {
                    tape start;
                    for (std::uint8_t& cell : start.memory) {
                        cell = zero_one_in != 0 && rng() % static_cast<std::uint64_t>(zero_one_in) == 0
                                   ? 0
                                   : static_cast<std::uint8_t>(1 + rng() % 255);
                    }
                    start.p = at;
                    for (const int value : {1, 3, 255}) {
                        start.memory[at] = static_cast<std::uint8_t>(value);
                        compared += expect_same(text, "xyz", start, 200'000) ? 1 : 0;
                    }
                    ASSERT_FALSE(testing::Test::HasFailure()) << text;
                }
            }
        }
    }
    EXPECT_GT(compared, 500);
}

// A change just before what reads the cell back: a loop that walks the tape
// from it (`+[->>]`), which native code starts with the value the change
// left in a register, and a loop whose end tests the cell just changed
// (`-]`), which takes the change's zero flag. Around them, texts that look
// alike but change or test another cell; at the tape's ends, where the
// checks on entry fail and checked mode takes over.
TEST(differential, changes_just_before_what_reads_them_back)
{
    static const char* const texts[] = {
        // Walks from the cell just changed: on p, past a move, a set, a cell
        // of the walk other than the one tested, one the walk only reads.
        "+[->>]+<[<<]>.",
        "-[+>]<.",
        "+>[<+>->]<.>.",
        "++>>[<<+>>->]<<.>.",
        "[-]++[->>>]<.",
        "+[>+<->>]<.<.",
        ">+<[>+<->>]<.<.",
        "+[>+<[-]>>]<.",
        "+++>+<[->>]>.",
        // Walks after a block of multiply loops that changes their cells:
        // a move into the cell tested, a copy past a move, two moves into
        // cells of the walk, a cell scaled, cells swapped through a
        // temporary, and a walk of more cells than are made in registers.
        ">[-<+>]<[->>]<.<.",
        ">[-<+++>]<[->>+<]>.<.",
        "[->+>+<<]>>[-<<+>>]<[->>]<.<.",
        ">>[-<<+>>]<[-<+>>>+<<]<[>+<->>]<.<.",
        "[->+++++<]>[-<+>]<[->>]<.",
        ">[->+<]<[->+<]>>[-<<+>>]<<[->>]<.<.",
        ">[-<+>]<[->+>+>+>+<<<<>]<.<.",
        ">[-<+>]<++[->>]<.",        // and a constant
        ">[-<+>]>[-]++<<[->>]<.<.", // and a cell of the walk set
        // Blocks of multiply loops right after a walk that carries cells,
        // reading them: moved two ways, scaled in place, after a move, and
        // a loop beginning right after the walk.
        "[-+[->>>+<<<]>>>-<<[->>>+<<<]>>]>[->+<<+>]>[-<+>]<<.>.>.",
        "[-+[->>>+<<<]>>>-<<[->>>+<<<]>>]>[->+++<]>[-<+>]<.>.",
        "[-+[->>>+<<<]>>>-<<[->>>+<<<]>>]>>[-<+>]<[->>+<<]<.>.>.>.",
        "[-+[->>>+<<<]>>>-<<[->>>+<<<]>>]>[[-<+>]>]<.<.",
        // A walk of 9 cells, whose registers include those the block after
        // a walk of fewer reads the walk's cells from.
        ">>>>>>>>[>[-]<<<<[-<<+>>>>>-<<<]<[->>>-<<<]<<[-<<+>>]<+>]<<[->>>-<<<]<.>.>.>.",
        // Loop ends after a change: of the cell tested, of another one
        // last, after a move, in an inner loop, made by a set.
        "++++[.>+<-->]>.",
        "++++[.>+<-]>.",
        "+++[.>-]<.",
        "+++[>.<-]>.",
        "++[>++[.-]<-]>.",
        "+++[.>-<[-]>]<.",
        "+++[.[-]->]<.",
        "+[->+<[.-]+<<-]>.",
        "-[.+>+<+>-]<.",
    };
    int compared = 0;
    for (const char* text : texts) {
        for (const std::int64_t at : {0L, 1L, 2L, 5000L, tape_size - 4, tape_size - 3, tape_size - 2, tape_size - 1}) {
            compared += compare_every_value(
                text, "", at, 12,
                [](std::int64_t i, int v) { return static_cast<std::uint8_t>((i + v) % 3 == 0 ? 0 : i * 37 + v); },
                20'000);
            compared += compare_every_value(
                text, "", at, 12, [](std::int64_t i, int v) { return static_cast<std::uint8_t>(i % 2 + v % 2); },
                20'000);
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
        }
    }
    EXPECT_GT(compared, 20000);
}

// Blocks of adds, sets and multiply loops on cells that hold anything, on
// their own and inside a loop nest: native code folds such a block into one
// sum per changed cell, computed in an order that reads every cell before it
// is overwritten, or falls back to one operation at a time.
TEST(differential, arithmetic_blocks_on_any_cells)
{
    static const char* const blocks[] = {
        "[->+++++<]>[-<+>]<+",                  // c = 5c + 1, through a cell of 0
        "[->+>+<<]>>[-<<+>>]<<",                // a copy through a temporary
        "[->>+<<]>[-<+>]>[-<+>]<<",             // two cells read each other's value
        "[->>>+<<<]>[-<+>]>[-<+>]>[-<+>]<<<",   // a rotation of three
        "[->+<]>[-<+>]>[->+<]>[-<+>]>[->+<]>[-<+>]<<<<<", // three swaps: too many to save
        "[->+>+>+>+>+>+>+>+>+>+>+>+>+<<<<<<<<<<<<<]",     // thirteen cells
        ">[-<+>]>[-<<+>>]>[-<<<+>>>]>[-<<<<+>>>>]>[-<<<<<+>>>>>]<<<<<", // five sums into one
        "[->++<]>[->+++<]>[->++++<]>[->+++++++++<]>[->-<]<<<<",
        "[->+++++++<]>[->++++++++<]>[-<<+++>>]<<",
        "[-]+++>[-<+>]<", "[-]>[-]<+++[->++<]>[-<+>]<", "[->+<]<[->+<]>>[-<<+>>]<",
        "+++[->+++++<]>[-<+>]<--",
        // Subtractions: in place, with a constant, into a cleared cell, of
        // two cells, into a cell that also loses its own value, of a copy,
        // and of the same two cells from two cells with different constants.
        "[->-<]", "[->-<]>+++<", ">[-]<[->-<]>+++<", ">[-<->]>[-<<->>]<<", "[->+<]+>[-<->]<",
        "[->->-<<]>>[-<+>]<<", ">>[-<<->>]<<+++>[->---<]<", "[->->-<<]>+++<", "[->->+<<]>>[-<<+>>]<<",
        "[->->->+<<<]>>>[-<<<+>>>]<<+++<", "[->->->+<<<]>>>[-<<<+>>>]<+++<<",
        "[->->-<<]>>>[-<<->->]<<<>+++>+++++<<",
    };
    std::mt19937_64 rng(5);
    int compared = 0;
    for (const char* block : blocks) {
        // Alone, then as the body of a loop nest with its counter on the left.
        for (const std::string& text : {std::string(block) + ".>.>.>.", "++[>++[>" + std::string(block) + "<-]<-]>>.>.>."}) {
            for (const std::int64_t at : {0L, 2L, 5000L, tape_size - 20, tape_size - 4}) {
                for (int fill = 0; fill < 20; ++fill) {
                    tape start;
                    for (std::int64_t i = std::max<std::int64_t>(at - 8, 0); i < std::min<std::int64_t>(at + 24, tape_size);
                         ++i)
                        start.memory[i] = static_cast<std::uint8_t>(fill < 4 ? fill : rng() % 256);
                    start.p = at;
                    compared += expect_same(text, "", start, 1'000'000) ? 1 : 0;
                }
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Copies and moves through temporaries, one after another, with clears,
// changes, input and scans between them, alone and as the bodies of loops
// that come back: a temporary known to be 0 where a copy begins is neither
// added nor cleared again, and what makes it not 0 (an add, a read, a
// move, a turn of a loop that leaves it changed) must be seen.
TEST(differential, copies_through_cells_known_to_be_0)
{
    static const char* const parts[] = {
        "[-]",
        ">[-]<",
        ">>[-]<<",
        "[->+<]",
        "[->+>+<<]>>[-<<+>>]<<",
        "[->>+<<]>[-<+>]>[-<+>]<<",
        "[->+<]>[-<+>]<",
        "[->-<]>[-<->]<",
        "[->+++<]",
        ">[-<+>]<",
        "+",
        "-",
        ">",
        "<",
        ">+<",
        ">>-<<",
        ",",
        ">,<",
        ".",
        ">.<",
        "[>]",
        "[<]<",
        "[-]+",
        "[.-]",
        "[[.+]>]<", // two loops with one head, the outer one walking
        "[->]<",
        "[>[-]<->>]<<",
        ">>[-]+<<",
        "+[>>[-]<[->+<]>[-]<<-]", // turns once: an add, then a set to 1 and a clear
    };
    text_generator gen{std::mt19937_64(20261224)};
    int compared = 0;
    const int tries = 10000;
    for (int i = 0; i < tries; ++i) {
        std::string text;
        for (int n = 2 + gen.pick(10); n > 0; --n) {
            std::string part = parts[gen.pick(std::size(parts))];
            // A loop whose own cell may be known to be 0 turns 256 times.
            if (gen.pick(4) == 0)
                part = std::string(static_cast<std::size_t>(gen.pick(4)), '+') + "[>" + part + "<-]";
            text += part;
        }
        if (gen.pick(3) == 0)
            text = "++[" + text + "-]";
        const tape start = gen.start();
        compared += expect_same(text, gen.input(), start) ? 1 : 0;
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(compared, tries / 2);
}

// Flags raised right before loops that take them down first, `+[-...]`,
// the add alone or last in arithmetic of its own, on the loop's cell or
// a cell away past a move, with loops that copy, move, read their own
// counter, add constants that nothing reads, scale or toggle a cell; in
// nests and in straight code, from random tapes.
TEST(differential, flags_raised_just_before_their_loops)
{
    static const char* const raises[] = {
        "+", "++", "---", "+++++", ">[-<+>]<+", ">>[-<<->>]<<+++", "[-]+", ">[-<+>]<", ">+<[->-<]>[-<+>]<+",
    };
    static const char* const bodies[] = {
        "-<[->>+>+<<<]>>>[-<<<+>>>]<<",          // a copy gated by the flag
        "->[->+<]<",                             // a move, nothing after the first turn
        "->>>>+<<<<<[->>+>+<<<]>>>[-<<<+>>>]<<", // a copy, and a constant to a cell nothing reads
        "-[->+>+<<]>>[-<<+>>]<<",                // reads its own counter
        "-[->+++>+<<]>>[-<<+>>]<<",              // three times
        "->[->+++++<]>[-<+>]<+<",                // c = 5c + 1
        "->+>[-<->]<[->+<]<",                    // a toggle
        "--<[->>+<<]>>[-<<+>>]<",                // a step of 2
        "-<+>>[-<+>]<[->+<]",                    // a constant beside a swap
    };
    text_generator gen{std::mt19937_64(20261225)};
    int compared = 0;
    const int tries = 6000;
    for (int i = 0; i < tries; ++i) {
        std::string text;
        for (int n = 1 + gen.pick(4); n > 0; --n) {
            const std::string loop =
                std::string(raises[gen.pick(std::size(raises))]) + "[" + bodies[gen.pick(std::size(bodies))] + "]";
            switch (gen.pick(5)) {
            case 0:
                text += loop;
                break;
            case 1:
                text += ">" + loop + "<";
                break; // a move between the raise and the loop
            case 2:
                text += ">>+<<" + loop + ">.<";
                break;
            case 3:
                text += "<" + loop + ">[-]";
                break;
            case 4: // a loop around it with the same head, whose next turns raise nothing
                text += std::string(raises[gen.pick(std::size(raises))]) + "[[" + bodies[gen.pick(std::size(bodies))] +
                        "]<[->+<]>]";
                break;
            }
        }
        switch (gen.pick(3)) {
        case 0:
            text = "++[>>>" + text + "<<<-]";
            break; // a nest around them
        case 1:
            text = "[" + text + ">]";
            break; // a walk, towards an end maybe
        }
        tape start = gen.start();
        // Near an end, a check on the way into the loop fails.
        if (gen.pick(4) == 0)
            start.p = gen.pick(2) == 0 ? 1 + gen.pick(3) : tape_size - 2 - gen.pick(6);
        for (std::int64_t c = std::max<std::int64_t>(start.p - 8, 0);
             c < std::min<std::int64_t>(start.p + 16, tape_size); ++c) {
            if (gen.pick(3) == 0)
                start.memory[c] = static_cast<std::uint8_t>(gen.pick(3));
        }
        compared += expect_same(text, gen.input(), start, 1'000'000) ? 1 : 0;
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(compared, tries / 2);
}

// Scans of every stride up to 17, from places near both ends of the tape
// and in the middle, with the first zero at every distance up to past the
// point where native code stops testing cells one by one and calls out.
TEST(differential, scans_find_the_first_zero_at_every_distance)
{
    int compared = 0;
    for (int stride = -17; stride <= 17; ++stride) {
        if (stride == 0)
            continue;
        const std::string text = "[" + std::string(static_cast<std::size_t>(std::abs(stride)), stride > 0 ? '>' : '<') + "].";
        for (const std::int64_t at : {0L, 1L, 14L, 15L, 16L, 17L, 33L, 5000L, tape_size - 34, tape_size - 18,
                                      tape_size - 17, tape_size - 16, tape_size - 15, tape_size - 1, -3L, tape_size + 2}) {
            for (int distance = 1; distance <= 40; ++distance) {
                tape start;
                std::fill(std::begin(start.memory), std::end(start.memory), std::uint8_t{1});
                const std::int64_t zero = at + std::int64_t{distance} * stride;
                if (on_tape(zero))
                    start.memory[zero] = 0;
                start.p = at;
                compared += expect_same(text, "", start) ? 1 : 0;
            }
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " from " << at;
        }
    }
    EXPECT_EQ(compared, 34 * 16 * 40);
}

// Long scans of strides up to 9 over cells whose every cell off the
// scan's own lane is 0, with the first zero on the lane far on: taken 16
// cells at a time, the zeros between the lanes must not stop them. From
// both ends of the tape, and to the end of it.
TEST(differential, long_scans_pass_zeros_between_their_cells)
{
    int compared = 0;
    for (int stride = -9; stride <= 9; ++stride) {
        if (stride == 0 || stride == 1 || stride == -1)
            continue;
        const std::string text =
            "[" + std::string(static_cast<std::size_t>(std::abs(stride)), stride > 0 ? '>' : '<') + "].";
        for (const std::int64_t k : {0L, 1L, 7L, 15L, 16L, 31L, 300L}) {
            const std::int64_t at = stride > 0 ? k : tape_size - 1 - k;
            for (const int distance : {33, 34, 35, 36, 40, 41, 47, 48, 49, 64, 100, 101, 20000}) {
                tape start;
                for (std::int64_t i = 0; i < tape_size; ++i)
                    start.memory[i] = (i - at) % stride == 0 ? 1 : 0;
                const std::int64_t zero = at + std::int64_t{distance} * stride;
                if (on_tape(zero))
                    start.memory[zero] = 0;
                // A second zero on the lane after it, which must not be the one.
                if (on_tape(zero + stride))
                    start.memory[zero + stride] = 0;
                start.p = at;
                compared += expect_same(text, "", start) ? 1 : 0;
            }
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " from " << at;
        }
    }
    EXPECT_EQ(compared, 16 * 7 * 13);
}

// Scans with strides around and past the margin of zeros beside the tape,
// from every cell near the end they run to, over nonzero cells that may
// run off the tape at their first, second or a later cell, or stop on a
// zero before.
TEST(differential, scans_with_long_strides_off_the_ends)
{
    int compared = 0;
    for (const int length : {2, 63, 64, 65, 100, 128, 200, 255}) {
        for (const int stride : {length, -length}) {
            const std::string text = "[" + std::string(static_cast<std::size_t>(length), stride > 0 ? '>' : '<') + "].";
            for (std::int64_t k = 0; k < 3 * std::int64_t{length} + 2; ++k) {
                const std::int64_t at = stride > 0 ? tape_size - 1 - k : k;
                for (const int distance : {0, 1, 2, 3}) {
                    tape start;
                    std::fill(std::begin(start.memory), std::end(start.memory), std::uint8_t{7});
                    const std::int64_t zero = at + std::int64_t{distance} * stride;
                    if (distance > 0 && on_tape(zero))
                        start.memory[zero] = 0;
                    start.p = at;
                    compared += expect_same(text, "", start) ? 1 : 0;
                }
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " from " << at;
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// Two scans in turn, the second going back over cells the first passed,
// from cells near both ends of the tape and off it, with the first zero at
// every distance: native code leaves out checks of cells the first scan
// proves to be on the tape, and only of those.
TEST(differential, scans_back_over_what_a_scan_passed)
{
    static const char* const texts[] = {"[>]+[<].", "[<]+[>].", "[>>]+[<].", "[<<]-[>>].", "[>]>+[<<].", "+[>]+[<]."};
    int compared = 0;
    for (const char* text : texts) {
        for (const std::int64_t at : {-2L, -1L, 0L, 1L, 2L, 5000L, tape_size - 3, tape_size - 2, tape_size - 1,
                                      tape_size, tape_size + 1}) {
            for (int distance = 1; distance <= 4; ++distance) {
                for (const int fill : {0, 1}) {
                    tape start;
                    std::fill(std::begin(start.memory), std::end(start.memory), std::uint8_t(fill == 0 ? 1 : 0));
                    for (std::int64_t cell = at - 8; cell <= at + 8; ++cell) {
                        if (on_tape(cell))
                            start.memory[cell] = std::uint8_t{1};
                    }
                    for (const std::int64_t zero : {at + distance, at - distance}) {
                        if (on_tape(zero))
                            start.memory[zero] = 0;
                    }
                    start.p = at;
                    compared += expect_same(text, "", start) ? 1 : 0;
                }
            }
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " from " << at;
        }
    }
    EXPECT_GT(compared, 0);
}

// Loops whose body, once its own loops are translated, only sets cells and
// adds constants to them are closed forms too; the others are not. Every
// value of the counter, at both ends of the tape: on the left end the body
// reaches off the tape, which must fail in the first turn even where the
// loop would never end.
TEST(differential, loops_of_clears_and_adds)
{
    static const char* const loops[] = {
        "[>[-]<-]", "[>[-]+++<-]", "[>+>[-]<<-]", "[<[-]>--]", "[>[-]<]", "[>++[-]>+<<---]",
        "[>[-]++[->+++<]<-]", "[>[->+<]<-]", "[>[-<+>]<-]", "[>[-]<[-]]", "[<[-]>>[-]+<---]",
        "[>[-]>[-]<<[-]+++>+<-----]", "[>[-]<[>++<-]]", "[>>[-]<<++++++]",
    };
    int compared = 0;
    for (const char* loop : loops) {
        for (const std::string& text : {std::string(loop) + ".>.>.<<<.", "+[>" + std::string(loop) + "<-]>.>.>."}) {
            for (const std::int64_t at : {0L, 1L, 5000L, tape_size - 3, tape_size - 1}) {
                compared += compare_every_value(
                    text, "", at, 4, [](std::int64_t i, int) { return static_cast<std::uint8_t>(i * 37); }, 20'000);
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// Loops whose every turn after the first adds the same amounts, as a copy
// through a temporary that the first turn leaves at 0 (`p += i`), on
// cells that hold anything on entry, temporaries included, for every value
// of the counter; with counters of odd and even steps, and loops that look
// alike but whose amounts change from turn to turn.
TEST(differential, loops_that_add_the_same_each_turn)
{
    static const char* const loops[] = {
        "[>[->+>+<<]>>[-<<+>>]<<-]",  // c2 += c1
        "[>[->+>+<<]>>[-<<+>>]<<--]", // an even step
        "[>[->+>+<<]>>[-<<+>>]<<---]",
        "[>[->+>+<<]>>[-<<+>>]<+++<<-]",      // c2 += c1 + 3
        "[>[->+++>+<<]>>[-<<+>>]<<+++++]",    // c2 += 3 * c1
        "[>[->+>+<<]>>[-<<+>>]<<>>>>+<<<<-]", // a cell of its own as well
        "[>[->++<]>[-<+>]<<-]",               // c1 doubles every turn
        // c1 scaled every turn: c1 = 5 c1 + 1, with odd and even steps,
        // by -3, by 3 with a cell that does not change added, two cells
        // scaled and one summed, a scaled cell added to another, a cell
        // that grows added to a scaled one. All of these are affine maps.
        "[>[->+++++<]>[-<+>]<+<-]",
        "[>[->+++++<]>[-<+>]<+<--]",
        "[>[->---<]>[-<+>]<<-]",
        "[>[->+++<]>[-<+>]>[-<<+>>>+<]>[-<+>]<<<<-]",
        "[>[->+++<]>[-<+>]>[->+++++<]>[-<+>]>+<<<<<-]",
        "[>[->++<]>[-<+>]<[->>+>+<<<]>>>[-<<<+>>>]<<<<-]",
        "[>[->+++<]>[-<+>]>[-<<+>>>+<]>[-<+>]<+<<<-]",
        // c1, c2 = c2, c1 + c2; with c4 scaled as well; and two more cells
        // that grow, five in all.
        "[>[->>+<<]>[-<+>>+<]>[-<+>]<<<-]",
        "[>[->>+<<]>[-<+>>+<]>[-<+>]>[->+++++<]>[-<+>]<+<<<<-]",
        "[>[->>+<<]>[-<+>>+<]>[-<+>]>[->+++++<]>[-<+>]<+>>+>+<<<<<<<-]",
        // Cells that add the counter: c1 += c0 (a triangular number), with
        // an even step; c2 += c1 += c0; c1 = 2 (c1 + c0), an affine map.
        "[[->+>+<<]>>[-<<+>>]<<-]",
        "[[->+>+<<]>>[-<<+>>]<<--]",
        "[[->+>>+<<<]>>>[-<<<+>>>]<<[->+>+<<]>>[-<<+>>]<<<-]",
        "[[->+>+<<]>>[-<<+>>]<[->++<]>[-<+>]<<-]",
        "[>+[-<+>>+<]>[-<+>]<<-]",                             // a counter that adds a cell that grows: turn by turn
        "[>[->+>+<<]>>[-<<+>>]<<[->>>+<<<]>>>[-<<<+>>>]<<<-]", // the counter copied
        "[>[->+>+<<]>>[-<<+>>]<[->>+<<]<<-]",                  // c4 += c2, which grows
        "[>>>[-]<<[->+>+<<]>[-<+>]<<-]",                       // c2 += c1, c3 cleared
        // Turns after the first that change nothing but the counter: c1
        // moved to c2 once, with odd and even steps, and a cell gaining 1
        // then moved and taken 1 from.
        "[>[->+<]<-]",
        "[>[->+<]<--]",
        "[>[->+<]<---]",
        "[->+[->+<]>-<<]",
        "[---->+[->+<]>-<<]",
        // Amounts that grow by a fixed amount each turn: b += 2a, a -= 2.
        "[>--[->++>+<<]>>[-<<+>>]<<<-]",
        "[>+++[->+++>+<<]>>[-<<+>>]<<<---]",
        "[>-[->+>>+<<<]>>>[-<<<+>>>]<<[->+>+<<]>>[-<<+>>]<<<<----]", // c3 += c2 += c1--: a cube
        "[>+>>>>[-<<<<+>>>+>]<[->+<]<<<[->+>+<<]>>[-<<+>>]<<<-]",    // c2 += c1 + c5, c1++
        // c5 += c4, c4 += c3, c3 += c2, c2 += c1, c1 -= 3: of degree 5.
        "[>>>>[->+>+<<]>>[-<<+>>]<<<[->+>>+<<<]>>>[-<<<+>>>]<<<<[->+>>>+<<<<]>>>>[-<<<<+>>>>]<<<<<[->+>>>>+<<<<<]"
        ">>>>>[-<<<<<+>>>>>]<<<<<---<-]",
        "[>>[-<+>>+<]>[-<+>]<<[->+>+<<]>>[-<<+>>]<<<-]", // c1 += c2, c2 += c1: no polynomial
        // c8 += c7, ..., c2 += c1, c1++: of degree 8, the most summed at once;
        // then the same of degree 9, run turn by turn.
        "[>>>>>>>[->+>+<<]>>[-<<+>>]<<<[->+>>+<<<]>>>[-<<<+>>>]<<<<[->+>>>+<<<<]>>>>[-<<<<+>>>>]<<<<<[->+>>>>"
        "+<<<<<]>>>>>[-<<<<<+>>>>>]<<<<<<[->+>>>>>+<<<<<<]>>>>>>[-<<<<<<+>>>>>>]<<<<<<<[->+>>>>>>+<<<<<<<]>>>"
        ">>>>[-<<<<<<<+>>>>>>>]<<<<<<<<[->+>>>>>>>+<<<<<<<<]>>>>>>>>[-<<<<<<<<+>>>>>>>>]<<<<<<<<+<---]",
        "[>>>>>>>>[->+>+<<]>>[-<<+>>]<<<[->+>>+<<<]>>>[-<<<+>>>]<<<<[->+>>>+<<<<]>>>>[-<<<<+>>>>]<<<<<[->+>>>"
        ">+<<<<<]>>>>>[-<<<<<+>>>>>]<<<<<<[->+>>>>>+<<<<<<]>>>>>>[-<<<<<<+>>>>>>]<<<<<<<[->+>>>>>>+<<<<<<<]>>"
        ">>>>>[-<<<<<<<+>>>>>>>]<<<<<<<<[->+>>>>>>>+<<<<<<<<]>>>>>>>>[-<<<<<<<<+>>>>>>>>]<<<<<<<<<[->+>>>>>>>"
        ">+<<<<<<<<<]>>>>>>>>>[-<<<<<<<<<+>>>>>>>>>]<<<<<<<<<+<---]",
    };
    int compared = 0;
    for (const char* loop : loops) {
        for (const std::string& text : {std::string(loop) + ".>.>.>.>.", "++[>" + std::string(loop) + "<-]>.>.>.>.>."}) {
            for (const std::int64_t at : {0L, 5000L, tape_size - 4}) {
                compared += compare_every_value(
                    text, "", at, 8, [](std::int64_t i, int value) { return static_cast<std::uint8_t>(i * 37 + value); },
                    200'000);
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// Each loop as it is and inside a loop of two turns, with the cells after
// it written.
template <std::size_t n> std::vector<std::string> alone_and_inside(const char* const (&loops)[n])
{
    std::vector<std::string> texts;
    for (const char* loop : loops) {
        texts.push_back(std::string(loop) + ".>.>.>.>.");
        texts.push_back("++[>" + std::string(loop) + "<-]>.>.>.>.>.");
    }
    return texts;
}

// Runs each text from each place holding every value, the cells around it
// holding i * factor + that value; returns how many runs were compared, up
// to the first text that fails.
int compare_from_places(const std::vector<std::string>& texts, std::initializer_list<std::int64_t> places, int factor)
{
    int compared = 0;
    for (const std::string& text : texts) {
        for (const std::int64_t at : places) {
            compared += compare_every_value(
                text, "", at, 8,
                [factor](std::int64_t i, int value) { return static_cast<std::uint8_t>(i * factor + value); }, 200'000);
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << text << " at " << at;
                return compared;
            }
        }
    }
    return compared;
}

// Loops whose turns after the first change only their counter, or add the
// same constants each, made their body once and the counter run down, and
// loops nearly like them that stay loops; alone, inside a loop, and with the
// cells they read off the tape.
TEST(differential, loops_whose_later_turns_add_constants)
{
    static const char* const loops[] = {
        "[>[->+<]<-]",  // c1 moved to c2 once
        "[>[->+<]<--]", // an even step: ends or never does
        "[>[->+<]<----]",
        "[>[->++<]<+++]", // c2 += 2 c1 once, a step of 3
        "[->+[->+<]>-<<]",
        "[->>+[->+[->+<]>-<<]<<]", // the loop around one as well
        "[>[->+<]>[-<+>]<<-]",     // moved there and back
        "[>[-]>[->+<]<<---]",
        "++++[>[->+<]<--]",             // a known counter
        ">[-]+++<[>[->+<]<-]",          // a known cell that its multiply counts on
        "[>[-]+[-<+>]<-]",              // a step of 0: one turn from 0, else never an end
        "[>>[-]<<[>[->+<]<-]>>>+<<<-]", // inside a loop that is not one
        // Later turns that add constants: c2 gains c1 and 1, then 1 or 3 a
        // turn; a step of 3 and of 5; a known counter; a nest of them.
        "[>[->+<]>+<<-]",
        "[>[->+<]>+++>--<<<+++]",
        "[>[->+<]>+<<-----]",
        "+++++[>[->+<]>+<<-]",
        "[->+[->+[->+<]<]<]",
        "[->+[->+[->+<]>++<<]<]",
        // Later turns that gain with an even step, double a cell, copy the
        // counter, or add another cell to it.
        "[>[->+<]>+<<--]",
        "[>[->++<]>[-<+>]<<-]",
        "[>[-]>[-]<<[->+>+<<]>>[-<<+>>]<<-]",
        "[>[-<+>]<-]",
    };
    EXPECT_GT(compare_from_places(alone_and_inside(loops), {0L, 5000L, tape_size - 3}, 37), 5000);
}

// Loops whose temporaries are known on entry and made that value again by
// the body, as a copy's, among near misses: known as another value on
// entry, or made another by the body; alone and inside a loop.
TEST(differential, loops_that_leave_cells_as_they_found_them)
{
    static const char* const loops[] = {
        ">>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<<-]",
        ">>>>>[-]<<<[>[->+>+<<]>>[-<<+>>]<<<-]<<", // a loop after a move
        ">>>[-]<[>[->+>+<<]>>[-<<+>>]<<<-]<<",     // its temporary not known
        ">[-]+>>[-]<<<[>[-]+>[->+<]>[-<+>]<<<-]",
        ">>>[-]++<<<[>[->+>+<<]>>[-<<+>>]>++<<<<-]",    // kept at 2
        ">>>[-]+<<<[>[->+>+<<]>>[-<<+>>]<<<-]",         // 1 on entry, then 0
        ">>>[-]<<<[>[->+>+<<]>>[-<<+>>]+<<<-]",         // 0 on entry, then 1
        ">>>[-]<<<[>[->+>+<<]>>[-<<+>>]>>[-]<<<<<---]", // and one cleared after
    };
    EXPECT_GT(compare_from_places(alone_and_inside(loops), {0L, 5000L, tape_size - 4}, 53), 3000);
}

// Nests whose cells are set before the nest reads them, whose values on
// entry then never count, among near misses that read them first: added
// to and then read by a multiply, a loop's end or output; set only after
// input, output or a scan; set in an inner loop. Then the arithmetic of
// such nests' bodies: a cell made the sum that another gains, the turns
// of odd steps, and toggles turned one by one. Alone and inside a loop.
TEST(differential, nests_that_set_cells_before_reading_them)
{
    static const char* const loops[] = {
        "[>[-]++>[-]<[->+<]<-]",       // both set first
        "[>+>[-]+++<[-]<-]",           // added, then set: the add is lost
        "[>+>[-]<[->+<]>[-]<<-]",      // added, then read by a multiply
        "[>++[>+<--]>[-<+>]<<-]",      // added, then read by a loop's end
        "[>+.[-]>+<<-]",               // added, then written
        "[>+>+[<[-]+>-]<<-]",          // set in an inner loop after an add
        "[>+<[>>[-]++<<-]>>[-<+>]<<]", // set in an inner loop, read after it
        "[>,>[-]+<[->+<]<-]",          // set after input
        "[>+.>[-]++<[->+<]<<-]",       // set after output
        "[>>[-]+<+.<-]>>[-<<+>>]<<",
        "[->>[>]+[<]>[-]>[-]<<<]", // set after a scan
        "[->>>>[-]<<[>]+[<]>>>[-]<<<<]",
        "[>[-]+>[-]<[->+>+<<]>>[-<<+>>]<<<-]",
        "[->+[->+>+<<]>>-<<++>[-<->]<<]",         // a rule 30 step's OR by toggles
        "[-<+[->>>+<<<]++>>>[-<<<->>>]<<]",       // and its XOR
        "[->+[->+>+<<]>>-<<++>[-<->]<<+>>>+<<<]", // the OR changing one more cell
        "[->+[->+>++<<]>>-<<++>[-<->]<<]",        // and adding twice the toggle
        "[->+[->+>+<<]>>-<<++>[-<->]>>+<<<<]",    // and counting its turns after the counter
        // One cell gaining the sum that another is made: with constants
        // alike, and near misses, unlike in constants or in factors.
        "[>[-<<+>>]<<[->>+>+<<<]>-]",
        "[>[-<<+>>]<<[->>+>+<<<]>>+>+<<-]",
        "[>[-<<+>>]<<[->>+>+<<<]>>>-<<-]",
        "[>[-<<+>>]<<[->>+>+<<<]>>++>+<<-]",
        "[>[-<<+>>]<<[->>+>++<<<]>-]",
        // Turns of odd steps.
        "[>[-<+++>]<[->>---<<]>-]",
        "[>[-<+++++>]<[->>+<<]>-]",
        "[->[-]+++[->+<]>[-<+++>]<<]",
        "[>+++[->+<]<+]",
        "[>+++[->+<]<---]",
        "[->[->+<]+>[-<->]<<]", // a toggle turned by them
        "[+>[->+<]+>[-<->]<<]",
        "[--->[->+<]+>[-<->]<<]",
        "[+++++>[->+<]+>[-<->]>+<<<]",
        "[->[->+<]+>[-<->]>++<<<]", // a cell gaining a constant, changed after the counter
        // Toggles whose temporary the first turn leaves at a constant that
        // the next turns read.
        "[->[->+<]+++>[-<->]+<<]",
        "[+>[->+<]+++>[-<->]++<<]",
        "[--->[->++<]+>[-<->]+++<<]",
        "[+>[->+++<]>[-<+>]<<]", // a cell tripled each turn
        "[--->[->+++<]>[-<+>]+<<]",
        "[+++++>[->+++<]>[-<+>>+<]<<]",
    };
    EXPECT_GT(compare_from_places(alone_and_inside(loops), {0L, 5000L, tape_size - 4}, 59), 3000);
}

// Loops whose cell is 0 where their `]` tests it, by a clear, a multiply,
// a scan or a loop inside ending there, which turn once, with changes
// after the `]` to the cells their bodies changed; near misses that stay
// loops; alone, inside a loop, and near the ends of the tape.
TEST(differential, loops_that_turn_once)
{
    static const char* const loops[] = {
        "[>+<[-]]>+<",
        "[-][>+<[-]]+",      // known 0 on entry as well
        "[>++.<[-]---+++]+", // a stray `]` next, when that leaves the cell nonzero
        "[>[->>+<<]<[-]]>>+<<", "[>>[-<<+>>]]+>+<", "[>[>]+[<]]>-<", "[[-.]]-", "[>[-]<[-]>[<+>-]]", "[>+<[-]+-]>+<",
        "[>+<[-]>]<",     // ends elsewhere: a loop
        "[>+<[-]>+<+]-.", // known 1 at its `]`: never ends unless the cell wraps
    };
    std::vector<std::string> texts = alone_and_inside(loops);
    for (const char* loop : loops)
        texts.push_back(std::string(loop) + "]>.>.");
    EXPECT_GT(compare_from_places(texts, {0L, 5000L, tape_size - 4, tape_size - 1}, 29), 3000);
}

// Multiply loops into cells known from where a scan or a loop's end stopped
// (0 there, and cells the loop's body left known), and into cells changed
// after that; alone and inside a loop.
TEST(differential, multiplies_into_cells_known_from_a_stop)
{
    static const char* const loops[] = {
        "[>]<[->+<]",
        ">[>]<[->++<]>[-<<+>>]",
        "[>+.<-]>[-<+>]<",
        "[>>[-]+<<-.]>>[-<+>]<[->>+<<]<",
        "[>+.<-]>[-<+>]<+[->+<]",
        "[>+.<-]>+<<[->>+<<]>",
    };
    EXPECT_GT(compare_from_places(alone_and_inside(loops), {0L, 5000L, tape_size - 4}, 41), 1000);
}

// Rings of cells rotated every turn, the first cell gaining 1 and twice the
// second: affine maps of 5 to 16 cells, summed at once when the loop turns
// n^2 or 4 n times or more, whichever is less, and turn by turn below
// that, and one of 17 cells, always turn by turn; with the counter at the
// edges of both.
TEST(differential, linear_loops_of_many_cells)
{
    int compared = 0;
    for (const std::size_t n : {5UL, 8UL, 11UL, 14UL, 16UL, 17UL}) {
        const std::string loop = rotated_ring(static_cast<int>(n), 2);
        // Inside a loop of two turns, whose counter is past the ring's
        // temporary: the second turn with 4 n + 3 turns of the ring's loop.
        const std::string again(4 * n + 3, '+');
        const std::string to_outer(n + 2, '>'), back(n + 2, '<');
        const std::string inside = to_outer + "[-]++[" + back + loop + again + to_outer + "-]" + back;
        const auto least = static_cast<int>(std::min(n * n, 4 * n)); // the fewest turns summed
        for (const std::string& text : {loop + ".>.>.>.>.", inside + ".>.>.>.>.", loop + ">" + loop}) {
            for (const std::int64_t at : {0L, 5000L, tape_size - 16}) {
                for (const int turns : {1, 2, least - 1, least, least + 1, least + 2, 200, 256}) {
                    tape start;
                    start.p = at;
                    for (std::int64_t i = at; i < std::min<std::int64_t>(at + 30, tape_size); ++i)
                        start.memory[i] = static_cast<std::uint8_t>(i * 37 + turns);
                    start.memory[at] = static_cast<std::uint8_t>(turns);
                    compared += expect_same(text, "", start, 4'000'000) ? 1 : 0;
                }
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 200);
}

// More loops of four scaled cells in one stretch than there is room for
// tables: each A different, past the room, and a few As shared by many
// loops, all in one outer loop. Each loop has cells of its own, set first,
// and turns more than 16 times, which is when its table is read.
TEST(differential, affine_loops_past_the_room_for_their_tables)
{
    const auto scaled = [](int last, int turns) {
        std::string text(static_cast<std::size_t>(turns), '+');
        for (int cell = 0; cell < 4; ++cell)
            text += ">" + std::string(static_cast<std::size_t>(cell + turns), '+') + ">";
        text += "<<<<<<<<[";
        for (const int scale : {3, 5, 7, last})
            text += ">[->" + std::string(static_cast<std::size_t>(scale), '+') + "<]>[-<+>]";
        return text + "<<<<<<<<-]>>>>>>>>>";
    };
    for (const int turns : {17, 20, 33}) {
        std::string different, shared;
        for (int i = 0; i < 10; ++i)
            different += scaled(9 + 2 * i, turns + i % 2);
        for (int i = 0; i < 24; ++i)
            shared += scaled(9 + 2 * (i % 3), turns + i % 2);
        for (const std::string& loops : {different, shared}) {
            const std::string text = "+[>" + loops + "]<<<<<<<<.>.>.>.>.>.>.>.";
            EXPECT_TRUE(expect_same(text, "", {}, 50'000'000)) << turns;
        }
    }
}

// Loops that only add constants to some of their cells, which native code
// adds once on entry, times the number of turns: with counters of odd, even
// and no step, for every value of the counter (those that never end are
// skipped), with output, input and an invalid byte inside, and cells that
// the body reads, which must not be added early.
TEST(differential, loops_adding_constants_to_cells_nothing_reads)
{
    static const char* const loops[] = {
        "[>+++>>[->+<]<<<-]",
        "[>+++>>[->+<]<<<--]",
        "[>+++>>[->+<]<<<]",
        "[>+++>.>[->+<]<<<-]",
        "[>+++>,>[->+<]<<<-]",
        "[>+++<.>>>[->+<]<<<-]",
        "[>+++>>[->+<]<<x<-]",
        "[>++>+++>>[->+<]<-<+<<<---]",
        "[>+++>>[->+<]<<[->+<]<-]",
        "[>>[->+<]<+++<+++++]",
        // Two loops, the second with a cell of its own before cells that
        // the first used: each loop's cells are looked up afresh.
        "[>+>+>+>>[->+<]>.<<<<<<-]>>>>>>>[>>>>++<<<<>+<>>>>>>>>[->+<]>.<<<<<<<<<-]<<<<<<<",
    };
    int compared = 0;
    for (const char* loop : loops) {
        for (const std::string& text : {std::string(loop) + ">.>.>.>.", "++[>" + std::string(loop) + "<-]>.>.>.>.>."}) {
            for (const std::int64_t at : {0L, 5000L, tape_size - 3}) {
                compared += compare_every_value(
                    text, "AB", at, 8, [](std::int64_t i, int value) { return static_cast<std::uint8_t>(i * 29 + value); },
                    200'000);
                ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// The same with many cells: constants added to 40, 200, 255 and 300 cells
// (more than are looked at), a cell a multiply loop reads among them, and
// a cell 1100 cells on; at the tape's right end too, where the check on
// entry fails.
TEST(differential, loops_adding_constants_to_many_cells)
{
    const auto loop = [](int cells, bool far) {
        std::string text = "[>>[->+<]<<";
        for (int i = 1; i <= cells; ++i)
            text += ">" + std::string(static_cast<std::size_t>(1 + i % 3), i % 4 == 0 ? '-' : '+');
        text += std::string(static_cast<std::size_t>(cells), '<');
        if (far)
            text += std::string(1100, '>') + "+++" + std::string(1100, '<');
        return text + "-]";
    };
    int compared = 0;
    for (const int cells : {40, 200, 255, 300}) {
        for (const bool far : {false, true}) {
            std::string text = loop(cells, far) + ">.>.>.>.>.";
            if (far)
                text += std::string(1095, '>') + ".";
            for (const std::int64_t at : {0L, 3000L, tape_size - 1200, tape_size - 330}) {
                for (const int turns : {1, 2, 7, 200, 0}) {
                    tape start;
                    start.p = at;
                    start.memory[at] = static_cast<std::uint8_t>(turns);
                    start.memory[at + 2] = 3;
                    compared += expect_same(text, "", start, 2'000'000) ? 1 : 0;
                }
                ASSERT_FALSE(testing::Test::HasFailure()) << cells << " cells, far " << far << " at " << at;
            }
        }
    }
    EXPECT_GT(compared, 100);
}

// Balanced loop nests of the shapes that native code folds, sums and
// hoists: adds, clears, copies through a temporary and inner loops on cells
// a few apart, each body coming back to its counter, the counts small or
// read from the input.
struct nest_generator {
    std::mt19937_64 rng;

    int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

    static std::string move(int from, int to)
    {
        return std::string(static_cast<std::size_t>(std::abs(to - from)), to > from ? '>' : '<');
    }

    // A body that starts and ends on cell 0 of its loop, using cells 1 .. 7.
    std::string body(int depth)
    {
        std::string s;
        for (int items = 1 + pick(5); items > 0; --items) {
            const int a = 1 + pick(7), b = 1 + pick(7), t = 1 + pick(7);
            switch (pick(depth < 2 ? 6 : 5)) {
            case 0:
                s += move(0, a) + std::string(static_cast<std::size_t>(1 + pick(4)), pick(2) ? '+' : '-') + move(a, 0);
                break;
            case 1:
                s += move(0, a) + "[-]" + move(a, 0);
                break;
            case 2:
                if (a != b && b != t && a != t)
                    s += move(0, a) + "[-" + move(a, b) + std::string(static_cast<std::size_t>(1 + pick(3)), '+') +
                         move(b, t) + "+" + move(t, a) + "]" + move(a, t) + "[-" + move(t, a) + "+" + move(a, t) + "]" +
                         move(t, 0);
                break;
            case 3:
                s += move(0, a) + "[-" + move(a, b) + "+" + move(b, a) + "]" + move(a, 0);
                break;
            case 4:
                if (pick(4) == 0)
                    s += move(0, a) + "." + move(a, 0);
                break;
            case 5: {
                // An inner loop with its own counter, set or read first.
                const std::string count = pick(3) == 0 ? "," : std::string(static_cast<std::size_t>(1 + pick(5)), '+');
                // Its body's moves are relative: from cell a it uses a + 1 .. a + 7.
                s += move(0, a) + "[-]" + count + "[" + body(depth + 1) +
                     std::string(static_cast<std::size_t>(1 + pick(2)), '-') + "]" + move(a, 0);
                break;
            }
            }
        }
        return s;
    }
};

TEST(differential, generated_loop_nests)
{
    nest_generator gen{std::mt19937_64(2026)};
    int compared = 0;
    const int tries = 3000;
    for (int i = 0; i < tries; ++i) {
        const std::string text = std::string(static_cast<std::size_t>(1 + gen.pick(6)), '+') + "[" + gen.body(0) +
                                 std::string(static_cast<std::size_t>(1 + gen.pick(3)), '-') + "]>.>.>.>.>.>.>.";
        std::string input;
        for (int n = gen.pick(6); n > 0; --n)
            input.push_back(static_cast<char>(1 + gen.pick(9)));
        tape start;
        start.p = gen.pick(4) == 0 ? tape_size - 1 - gen.pick(20) : 100 * gen.pick(50);
        for (std::int64_t c = start.p; c < std::min<std::int64_t>(start.p + 60, tape_size); ++c)
            start.memory[c] = static_cast<std::uint8_t>(gen.pick(3) == 0 ? gen.pick(256) : 0);
        compared += expect_same(text, input, start, 300'000) ? 1 : 0;
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(compared, tries / 2) << compared;
}

// Loops that add multiples of their counter to many cells close together,
// which native code adds sixteen neighbours at a time: multiply loops, and
// loops that add constants to cells nothing reads (made once on entry),
// inside a nest whose cells reach the tape's ends or pass them, with gaps
// between the cells, cells the nest keeps in registers among them, and
// groups cut short by the last cell the nest uses.
TEST(differential, wide_multiplies_and_adds_in_nests)
{
    std::mt19937_64 rng(2031);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    int compared = 0;
    for (int i = 0; i < 1200; ++i) {
        // Target cells 1 .. 60, some far apart, in any order.
        std::vector<int> cells;
        const int count = 4 + pick(28);
        const int gap = 1 + pick(3);
        for (int c = 1 + pick(3); static_cast<int>(cells.size()) < count; c += gap + (pick(5) == 0 ? pick(9) : 0))
            cells.push_back(c);
        std::shuffle(cells.begin(), cells.end(), rng);
        std::string targets;
        int at = 0;
        for (const int c : cells) {
            targets += nest_generator::move(at, c);
            const int amount = 1 + pick(9);
            targets += std::string(static_cast<std::size_t>(amount), pick(3) == 0 ? '-' : '+');
            at = c;
        }
        targets += nest_generator::move(at, 0);
        // The counter's cell is 0; the multiply loop is on it, the loop of
        // adds writes another cell, so that it stays a loop.
        const bool adds_on_entry = pick(2) == 0;
        const int last = *std::max_element(cells.begin(), cells.end());
        const std::string inner = adds_on_entry ? "[" + targets + nest_generator::move(0, last + 1) + "." +
                                                      nest_generator::move(last + 1, 0) + "-]"
                                                : "[-" + targets + "]";
        // Cells the nest uses more than the targets, so that registers go to
        // some of them, and a counter for the nest's own loop before them.
        // The nest's counter is left of the loop's, the cells it uses more
        // are the loop's first ones.
        const std::string text = std::string(static_cast<std::size_t>(1 + pick(3)), '+') + "[>" +
                                 std::string(static_cast<std::size_t>(pick(200)), '+') + inner + ">+>-<<<-]" +
                                 ">>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.";
        tape start;
        start.p = pick(3) == 0 ? tape_size - 1 - pick(80) : pick(2) == 0 ? 0 : pick(9000);
        for (std::int64_t c = start.p; c < std::min<std::int64_t>(start.p + 80, tape_size); ++c)
            start.memory[c] = static_cast<std::uint8_t>(pick(256));
        // The nest turns a few times; its loop's counter, next to it, holds anything.
        start.memory[start.p] = static_cast<std::uint8_t>(pick(3));
        compared += expect_same(text, "", start, 2'000'000) ? 1 : 0;
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << text << " at " << start.p;
            break;
        }
    }
    EXPECT_GT(compared, 1000) << compared;
}

// The same at the edges: nests exactly sixteen cells wide, whose one group
// must start at the nest's first cell, placed so that they end on the tape's
// last cell or one past it; with a cell the nest only writes out, which
// stays in a register and must come back unchanged.
TEST(differential, wide_multiplies_filling_a_nest_at_the_tape_end)
{
    // From the loop's counter, cell 1 of the nest: cells 1 .. 14 are
    // targets or the one written out (cell 15 of the nest).
    const std::string targets = ">+>++>--->>+++++>>>->+>>>>>++<<<<<<<<<<<<<";
    const std::string out = ">>>>>>>>>>>>>>.<<<<<<<<<<<<<<";
    const std::string texts[] = {
        "+[>[-" + targets + "]" + out + out + "<-]>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.",
        "+[>[" + targets + out + "-]" + out + "<-]>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.",
        "++[>[---" + targets + "]" + out + "<-]>.>.>.>.>.>.>.>.>.>.>.>.>.>.>.",
    };
    int compared = 0;
    for (const std::string& text : texts) {
        for (const std::int64_t at : {0L, 5000L, tape_size - 16, tape_size - 15}) {
            for (const int value : {0, 1, 2, 3, 77, 128, 255}) {
                tape start;
                start.p = at;
                for (std::int64_t c = at; c < std::min<std::int64_t>(at + 16, tape_size); ++c)
                    start.memory[c] = static_cast<std::uint8_t>(c * 37 + value);
                start.memory[at] = 0;
                start.memory[at + 1] = static_cast<std::uint8_t>(value);
                compared += expect_same(text, "", start, 2'000'000) ? 1 : 0;
            }
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
        }
    }
    EXPECT_GT(compared, 60) << compared;
}

// Even-step loops with terms, inline in native code, on every value of the
// counter: those that end (the value a multiple of the step's power of
// two) and those that never do (skipped by the walk's budget).
// Cells whose values the translation knows: set or cleared, where a scan
// or a loop's end stopped, and what the last block of a loop's body left;
// then added to, counted on by loops (some never end on the value they
// get), read into, and used off the tape's ends, where the loop that a
// known count turned into adds must fail on the same cell.
TEST(differential, loops_counting_on_known_values)
{
    static const char* const texts[] = {
        "[-]+++[->++<]>.",        "[-]++[-->+<]>.",        "[-]+++[-->+<]>.",      "[-][->+<]>.",
        "[-]+.[->>+<<]>>.",       "[-]+++.[-<<+>>]<<.",    "[>]+[-<+>]<.",         "[>]<[->+<]>.",
        "[.>[-]+++<-]>[->+<]>.",  "[>[.-]+<-]>[->++<]>.",  "[-]+++,[->+<]>.",      "+[.[-]>]<+++[->+<]>.",
        "[-]++.[->+<].[->+<]>.", "[<]>[-]-[-->+<]>.",     "[-]>[-]<[->+<]+[>+<-]>.", "+[.[-]>]>+++[->+<]>.",
        "[-][->+<].>.",          "[-]++[-->+<].>.",
    };
    int compared = 0;
    for (const char* text : texts) {
        for (const std::int64_t at : {0L, 1L, 5000L, tape_size - 3, tape_size - 1}) {
            compared += compare_every_value(
                text, "ab", at, 4, [](std::int64_t i, int v) { return static_cast<std::uint8_t>(i * 37 + v); },
                20'000);
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
        }
    }
    EXPECT_GT(compared, 10000);
}

// What comes between scans: blocks joined by moves and by loops that come
// back to where they began, whose cells native code checks once and keeps
// in registers, from cells near both ends of the tape, where the scans stop
// at every distance. The texts end such a stretch at a scan, at a loop's
// end, at the head of a loop that moves, before more cells than there are
// registers and with input and output in between.
TEST(differential, stretches_between_scans)
{
    static const char* const texts[] = {
        "[>]<[->+<]>>+<<[-<+>].>.<<.",
        "[<]>>[->+<]<<<+>[-]>>>.<.",
        "[>]+[<]>>>+<<<<+++>>>>[-<<<<->>>>]<<<<[-<<+>>>>>-<<<]<<.>>.>>>.",
        "[>]<[->[->+<]<]>>.<.",
        "[>]+>,<[->+<]>.<<.",
        "[>]<+[-<+>]<[>]<.",
        "[>]>+>+>+>+>+>+>+>+>[-<<<<<<<<+>>>>>>>>]<.<.<.<.<.<.<.<.",
        "+++[>[>]+[<]>>+<<[->>-<<]>>[-<<+>>]<<<-]>>.",
        "++[>[-]<[>]<[-<+>]<<-]>.",
        "[>]<[->+<]>[>+<[->+<]]>.",
        "[>]<[->+<]+[>.<-]>.",
        // Ending at the end of a loop around them, p moved.
        "++[>[>]<+<[.-]<+<-]>.",
        "+++[>[>]<+<[.->+<]<<<+[<]>-]>.",
        // More cells in loops than there are registers, a few loops at a time.
        "[>]<+++[.->+<]>>++[.->+<]>>++[.->+<]>>++[.->+<]>>++[.->+<]<<<<<<<<<.",
        "[<]>[->[->+<]<]>>>[->[->+<]<]>>>[->[->+<]<]>>>[->[.->+<]<]<<<<<<<<<.",
    };
    int compared = 0;
    for (const char* text : texts) {
        for (const std::int64_t at : {0L, 1L, 2L, 5000L, tape_size - 3, tape_size - 2, tape_size - 1}) {
            compared += compare_every_value(
                text, "ab", at, 12,
                [](std::int64_t i, int v) { return static_cast<std::uint8_t>((i + v) % 5 == 0 ? 0 : i * 37 + v); },
                20'000);
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
        }
    }
    EXPECT_GT(compared, 10000);
}

// Zero tests ([>]+[<]) in loops that are balanced only where each ends
// where native code assumes it does: a step back from where it began, or
// there. Every value of the loop's counter, at both ends of the tape and
// between, on cells that make the assumption hold in some runs and fail
// in others, in the first turn or a later one, and where the first scan
// stops past the cells native code looks at.
TEST(differential, loops_balanced_by_their_zero_tests)
{
    static const char* const texts[] = {
        // The marker at s, one step back to a 0; s the 0, back to s.
        "[->>[>]+[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->[>]+[<]>[-]>[-]<<<]>.>.>.>.>.",
        // Input and output in the loop.
        "[->>[>]+[<]>>.[-]>,[-]<<<<]>.",
        // Leftwards, and a stride of 2.
        "[->>>>[<]+[>]<<<[-]<[-]<]>.>.>.>.>.",
        "[->>>[>>]+[<<]>>>[-]<<<<]>.>.>.>.>.",
        // In an inner loop; in loops that share a head; two in one loop.
        "[->>>+++[->>[>]+[<]>>>[-]<<<<]<<<]>>>>>.>.>.",
        "[[->>[>]+[<]>>[-]>[-]<<<<]>+<]>.",
        "+[->>[>]+[<]>>[-]>[-]>[>]+[<]>>[-]>[-]<<<<<<<]>>>>>>>>.",
        // Loops side by side on cells of their own, more than the registers.
        "[->>[>]+[<]>>[-]>[-]>+++[.->+<]>>+++[.->+<]>>+++[.->+<]>>+++[.->+<]>>+++[.->+<]<<<<<<<<<<<<<]>>>>>>.",
        // The window's last cell only read by the rest of the loop.
        "[->>[>]+[<]>>[-]>.<<<<]>>>>.",
        "[->[>]+[<]>[-]>[-]>.<<<]>>>>.",
        // The two layouts in two loops, one after the other.
        "[->>[>]+[<]>>[-]>[-]<<<<]>>>>>>>[->[>]+[<]>[-]>[-]<<<]<.>.",
        // Nothing past the cells the first scan may stop on: at the right
        // end, the scan may run off the tape from the last of them.
        "[->>[>]+[<]<]>.",
        "[->[>]+[<]<]>.",
        // Cells past the stop changed between the scans: a flag that tells
        // one stop from the other, and more; with no mark; leftwards; a
        // stride of 2 with a cell between; a clear loop made a set; as far
        // as the tape's end.
        "[->>[>]+>>+<<[<]>>[-]>[-]>>[-]<<<<<<]>.>.>.>.>.>.",
        "[->[>]+++>+<[<]>[-]>[-]>[-]<<<<]>.>.>.>.",
        "[->>[>]>+<[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->>>>[<]+<<-->>[>]<<<[-]<[-]<]>.>.>.>.>.",
        "[->>>[>>]+>+<[<<]>>>[-]>[-]<<<<<]>.>.>.>.>.",
        "[->>[>]+>[-]<[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->>[>]+>+>+>+<<<[<]<]>.>.>.>.>.",
        // A multiply loop past the stop, into it and next to it.
        "[->>[>]>>[-<<+>>]<<[<]>>[-]>[-]>[-]<<<<<]>.>.>.>.>.",
        "[->>[>]+>>[-<<+++>+>]<<[<]>>[-]>[-]>[-]<<<<<]>.>.>.>.>.",
        // A zero test in each case of another, after a move: rightwards,
        // leftwards, on the marker layout, and three deep, which is too deep.
        "[->[>>]>[>]>>+<<[<]<[<<]<]>.>.>.>.>.>.>.>.",
        "[->>>>>>>>[<<]<[<]<<+>>[>]>[>>]<<<<<<<<]>.>.>.>.>.>.>.>.",
        "[->>[>]>>[>]+[<]<[<]<]>.>.>.>.>.>.>.>.",
        "[->[>>]>[>]>[>]+[<]<[<]<[<<]<]>.>.>.>.>.>.>.>.",
        // A cell the inner test changes that the loop only reads elsewhere.
        "[->[>>]>[>]>>+<<[<]<[<<]>>>>>>>>.<<<<<<<<<]>.>.>.>.>.>.>.>.>.>.",
        ">[-]>>[-]+>>[-]>[-]>[-]<<<<<<<[->[>>]>[>]>>+<<[<]<[<<]>>>>>>>>.<<<<<<<<<]>.>.>.>.>.>.>.>.>.>.",
        // Not a zero test: the scan back starts a cell past the stop.
        "[->>[>]+>[<]<<]>.>.>.>.>.",
        // Tests both ways, which either layout makes balanced: the one on
        // the tape when native code is made is tried first.
        "[->>[>]+[<]>>[-]<<<<[<]+[>]<<[-]>>]>.>.>.>.",
        "[->>>[>>]+[<<]>>[-]<<<<<<[<<]+[>>]<<[-]>>]>.>.>.>.",
        // A cell set after the test that nothing reads before: when the
        // test stops elsewhere, what follows reads it from the tape.
        "[->>[>]+[<]>>>>>>>>>>>>>.<<[-]<<<<<<<<<<<<]>.",
        "[->>[>]+[<]>>>>>.<[-]+>>>.<<<[-]<<<<]>.>.>.>.",
        // Not zero tests: a cell before the stop changed between the scans,
        // which may stop the second one sooner.
        "[->>[>]+<+>[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->>>>[<]+>+<[>]<<<[-]<[-]<]>.>.>.>.>.",
        // The scan back starting a step back from the stop: where the first
        // scan stopped right after its start, the second passes over that
        // start. On both layouts; leftwards; a stride of 2; a flag past the
        // stop; a unary count grown by one each turn, where the marker is
        // the cell just added to; with a test in each case of another.
        "[->>[>]+<[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->[>]+<[<]>[-]>[-]<<<]>.>.>.>.>.",
        "[->>>>[<]+>[>]<<<[-]<[-]<]>.>.>.>.>.",
        "[->>>[>>]+<<[<<]>>>[-]<<<<]>.>.>.>.>.",
        "[->>[>]+>>+<<<[<]>>[-]>[-]>>[-]<<<<<<]>.>.>.>.>.>.",
        "[->>>+[>]+<[<]>>-<-<<<]>.>.>.>.>.",
        "[->[>>]>[>]+<[<]<[<<]<]>.>.>.>.>.>.>.>.",
        // Not zero tests: two steps back, or one cell back on a stride of 2.
        "[->>[>]+<<[<]>>[-]>[-]<<<<]>.>.>.>.>.",
        "[->>>[>>]+<[<<]>>>[-]<<<<]>.>.>.>.>.",
    };
    int compared = 0;
    for (const char* text : texts) {
        for (const std::int64_t at :
             {0L, 1L, 2L, 5000L, tape_size - 9, tape_size - 5, tape_size - 4, tape_size - 3, tape_size - 1}) {
            compared += compare_every_value(
                text, "abc", at, 16,
                [](std::int64_t i, int v) { return static_cast<std::uint8_t>((i * 3 + v) % 4 == 0 ? 0 : i * 37 + v); },
                20'000);
            compared += compare_every_value(
                text, "", at, 16,
                [](std::int64_t i, int v) { return static_cast<std::uint8_t>((i + v / 16) % 3 == 1 ? 0 : 1); }, 20'000);
            ASSERT_FALSE(testing::Test::HasFailure()) << text << " at " << at;
        }
    }
    EXPECT_GT(compared, 20000);
}

TEST(differential, even_step_loops_on_every_value)
{
    static const char* const loops[] = {"[-->+<]", "[--->>+++<<-]", "[---->-<]>.", "[++>++++<]",
                                        "[-------->+<]", "[>+<]", "[" /* 128 */ "--------------------------------"
                                        "--------------------------------------------------------------------------"
                                        "----------------------->+<]"};
    int compared = 0;
    for (const char* loop : loops) {
        for (const std::string& text : {std::string(loop) + ">.<.", "+[>" + std::string(loop) + "<-]>.>."}) {
            for (int value = 0; value < 256; ++value) {
                tape start;
                start.p = 100;
                start.memory[100] = static_cast<std::uint8_t>(value);
                start.memory[101] = static_cast<std::uint8_t>(value * 7);
                start.memory[102] = 3;
                compared += expect_same(text, "", start, 5'000) ? 1 : 0;
            }
            ASSERT_FALSE(testing::Test::HasFailure()) << text;
        }
    }
    EXPECT_GT(compared, 400); // most values never end with an even step
}

// A command that fails on the tape's edge has no effect of its own.
TEST(engine, failing_command_takes_no_input_and_writes_nothing)
{
    for (const char* text : {"<,", ">+<<,", "+.<.", "<x", "+[<]"}) {
        for (const backend engine : both_backends) {
            const run_outcome r = run_engine(text, "AB", {}, engine);
            EXPECT_EQ(r.reason, stop_reason::pointer_out_of_range) << text;
            EXPECT_EQ(r.input_consumed, 0) << text;
            EXPECT_TRUE(r.output.empty() || r.output == "\x01") << text;
        }
        EXPECT_TRUE(expect_same(text, "AB")) << text;
    }
}

TEST(engine, native_code_is_available_on_this_machine)
{
#if defined(__x86_64__) && BFUCK_EXPECT_NATIVE
    EXPECT_TRUE(native_available());
#else
    GTEST_SKIP() << "no native code in this build";
#endif
}

TEST(engine, every_byte_outside_the_language_is_invalid_when_reached)
{
    const std::string commands = "+-<>.,[] \n";
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (commands.find(c) != std::string::npos)
            continue;
        for (const backend engine : both_backends) {
            const run_outcome r = run_engine(std::string("+++") + c + "+.", "", {}, engine);
            EXPECT_EQ(r.reason, stop_reason::invalid_operant) << byte;
            EXPECT_EQ(r.output, "\x03") << byte;
            // Not reached: an error before it.
            EXPECT_EQ(run_engine(std::string("<+") + c, "", {}, engine).reason,
                      stop_reason::pointer_out_of_range)
                << byte;
        }
    }
}

// Inputs the fuzzer found faults with, kept in its corpus as regression-*:
// one byte choosing the starting cell, the text, a NUL, the input.
TEST(differential, fuzzer_findings)
{
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BFUCK_CORPUS_DIR)) {
        if (entry.path().filename().string().rfind("regression-", 0) != 0)
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(data.empty());
        const fuzz_case c = split_fuzz_input(data);
        EXPECT_TRUE(expect_same(c.text, c.input, c.start, 200'000)) << entry.path();
        ++found;
    }
    EXPECT_GT(found, 0);
}

TEST(engine, texts_beyond_16_bit_positions)
{
    // The loop's `[` and `]` are more than 65536 bytes apart, and so is the
    // invalid byte from the start.
    const std::string spaces(70000, ' ');
    EXPECT_TRUE(expect_same("+++[>++" + spaces + "<-]>.", "", {}, 1'000'000));
    EXPECT_TRUE(expect_same(std::string(70000, '+') + ".x", "", {}, 1'000'000));
    for (const backend engine : both_backends)
        EXPECT_EQ(run_engine(std::string(70000, '+') + ".x", "", {}, engine).output, "\x70\x70");
}

TEST(differential, loops_reaching_as_far_as_the_tape_is_long_and_further)
{
    // A balanced loop's cells lie at fixed offsets from p at its head; at
    // 9999 cells away one p passes its check, at 10000 none does, and the
    // run fails at the exact command all the same. Each body writes its far
    // cell, so that it is no multiply loop.
    const auto far = [](int n, char to) { return std::string(static_cast<std::size_t>(n), to); };
    const std::string texts[] = {
        "+[" + far(9999, '>') + "+." + far(9999, '<') + "-]" + far(9999, '>') + ".",
        "+[" + far(10000, '>') + "+." + far(10000, '<') + "-]",
        "+[" + far(9999, '<') + "+." + far(9999, '>') + "-]",
        "+[" + far(10000, '<') + "+." + far(10000, '>') + "-]",
        // Each loop on its own reaches 5000 cells; the outer one, with the
        // inner one, 10000.
        "++[" + far(5000, '>') + "+[" + far(5000, '>') + "+." + far(5000, '<') + "-]" + far(5000, '<') + "-].",
        "++[" + far(5000, '>') + "+[" + far(4999, '>') + "+." + far(4999, '<') + "-]" + far(5000, '<') + "-].",
        // Offsets that a 16-bit number would wrap to 5 and -5.
        "+[" + far(65541, '>') + "+." + far(65541, '<') + "-]",
        "+[" + far(65541, '<') + "+." + far(65541, '>') + "-]",
    };
    for (const std::string& text : texts) {
        for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1}, tape_size - 2, tape_size - 1}) {
            tape start;
            start.p = at;
            EXPECT_TRUE(expect_same(text, "", start, 1'000'000)) << "from cell " << at;
        }
    }
}

TEST(engine, moves_further_than_a_block_reaches)
{
    // Runs of moves far beyond the tape, within one block and around an
    // idiom whose cells are that far from where its block began: each run
    // fails at the first cell it uses, which a cell's offset cut to fewer
    // bits would put back on the tape.
    const auto far = [](int n, char to) { return std::string(static_cast<std::size_t>(n), to); };
    const int wraps = (1 << 24) + 5, reach = (1 << 22) - 1;
    const std::string texts[] = {
        far(wraps, '>') + "+." + far(wraps, '<') + ".",
        "+" + far(wraps, '<') + "+." + far(wraps, '>') + ".",
        far(reach, '>') + "[-" + far(reach, '>') + "+" + far(reach, '<') + "]",
        far(reach + 1, '>') + "[-" + far(reach + 1, '>') + "+" + far(reach + 1, '<') + "]",
    };
    for (const std::string& text : texts) {
        for (const std::int64_t at : {std::int64_t{0}, tape_size - 1}) {
            tape start;
            start.p = at;
            EXPECT_TRUE(expect_same(text, "", start, 100'000'000)) << "from cell " << at;
        }
    }
}

TEST(engine, deep_nesting)
{
    const std::string open(60000, '['), close(60000, ']');
    EXPECT_TRUE(expect_same("+" + open + "-" + close + ".", "", {}, 1'000'000));
    EXPECT_TRUE(expect_same(open + ".", "", {}, 1'000'000));
    EXPECT_TRUE(expect_same("+" + close, "", {}, 1'000'000));
    for (const backend engine : both_backends)
        EXPECT_EQ(run_engine("+" + close, "", {}, engine).reason, stop_reason::unmatched_close);
}

} // namespace
