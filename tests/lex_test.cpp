// The lexer reads 64 bytes at a time; these compare what it reads with a
// byte-at-a-time reading of the same text, around the places where blocks
// meet, where runs and stretches of blanks cross them, and where the text
// stops at an invalid byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "interpreter/lex.h"

namespace {

bool operator==(const command& a, const command& b)
{
    return a.kind == b.kind && a.amount == b.amount && a.shift == b.shift;
}

std::string describe(const std::vector<command>& commands)
{
    std::string out;
    for (const command& c : commands)
        out += "(" + std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.amount) + " " +
               std::to_string(c.shift) + ")";
    return out;
}

// One byte at a time: a run goes on over blanks while the same kind comes
// after them, and the distance of the moves since the last command is the
// next command's shift.
std::vector<command> read_slowly(const std::string& text)
{
    std::vector<command> out;
    std::int32_t shift = 0;
    std::size_t i = 0;
    const auto skip_blanks = [&](std::size_t at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n'))
            ++at;
        return at;
    };
    while ((i = skip_blanks(i)) < text.size()) {
        const char c = text[i];
        const auto fold = [&](const char up, const char down) {
            std::int32_t amount = 0;
            for (std::size_t at = i; (at = skip_blanks(at)) < text.size() && (text[at] == up || text[at] == down);
                 i = ++at)
                amount += text[at] == up ? 1 : -1;
            return amount;
        };
        if (c == '>' || c == '<') {
            shift += fold('>', '<');
            continue;
        }
        command next{command_kind::invalid, 0, shift};
        if (c == '+' || c == '-')
            next = {command_kind::add, fold('+', '-') & 0xFF, shift};
        else if (c == '.')
            next = {command_kind::output, fold('.', '.'), shift};
        else {
            next.kind = c == ','   ? command_kind::input
                        : c == '[' ? command_kind::open
                        : c == ']' ? command_kind::close
                                   : command_kind::invalid;
            ++i;
        }
        shift = 0;
        out.push_back(next);
        if (next.kind == command_kind::invalid)
            return out.push_back({command_kind::end, 0, 0}), out;
    }
    out.push_back({command_kind::end, 0, shift});
    return out;
}

std::vector<command> read_by_lexer(const std::string& text)
{
    std::vector<command> out;
    lexer in = start_lexing(text);
    for (;;) {
        // Reading ahead changes nothing.
        const command ahead = peek_command(in, 1);
        const command c = next_command(in);
        out.push_back(c);
        if (c.kind == command_kind::end) {
            EXPECT_EQ(ahead.kind, command_kind::end);
            EXPECT_EQ(next_command(in).kind, command_kind::end) << "the end is read again";
            return out;
        }
        EXPECT_TRUE(peek_command(in, 0) == ahead) << text;
    }
}

void expect_read_alike(const std::string& text)
{
    const std::vector<command> expected = read_slowly(text);
    const std::vector<command> got = read_by_lexer(text);
    EXPECT_EQ(describe(got), describe(expected)) << "text: \"" << text << "\"";
}

TEST(lex, reads_runs_as_commands)
{
    static const char* const texts[] = {
        "",           "+",        "+++--",
        "-",  // 255
        "+-", // a run that adds nothing is still one
        "><", // moves that go nowhere: no command
        ">>+<<",
        "+ +\n+", // blanks inside a run
        "+ -  > < .",
        "+  >", // blanks between runs of different kinds
        ". . .",
        ",,", // one command each
        "[[]]",       "[>]<[<<]",
        "+x+", // nothing after an invalid byte
        ">>x",        "x",
        "+\t+", // a tab is not a blank
        "\n\n>\n",
    };
    for (const char* text : texts)
        expect_read_alike(text);
}

// A text of no bytes may point at none: reading it must not copy from
// there (which the sanitizers' build reports).
TEST(lex, reads_a_text_with_no_bytes)
{
    lexer in = start_lexing(std::string_view{});
    const command c = next_command(in);
    EXPECT_EQ(c.kind, command_kind::end);
    EXPECT_EQ(c.shift, 0);
}

// Every length around the size of a block, with the byte that meets the
// next block of every kind and the runs around it of every kind.
TEST(lex, reads_across_blocks)
{
    static const char kinds[] = {'+', '-', '>', '<', '.', ',', '[', ']', ' ', '\n', 'x', '\0', '\r', '\x80', '\xab', '\xff'};
    for (std::size_t length : {62, 63, 64, 65, 66, 127, 128, 129, 192}) {
        for (const char before : kinds) {
            for (const char at : kinds) {
                // The first block's last byte, or the text's.
                const std::size_t meet = std::min<std::size_t>(63, length - 1);
                std::string text(length, before);
                text[meet] = at;
                if (meet + 1 < length)
                    text[meet + 1] = at;
                expect_read_alike(text);
                text[meet - 1] = ' '; // a blank before it
                expect_read_alike(text);
            }
        }
    }
    // Blanks that reach from one block well into the next, inside a run.
    for (const char run : {'+', '>', '.'}) {
        std::string text(200, ' ');
        text[0] = text[199] = run;
        expect_read_alike(text);
        text[0] = '-';
        expect_read_alike(text);
    }
    // One run of 1000 bytes across 16 blocks.
    expect_read_alike(std::string(1000, '>') + "+" + std::string(1000, '-') + "." + std::string(999, '.'));
}

TEST(lex, reads_random_texts)
{
    std::mt19937 rng(2029);
    static const char alphabet[] = "+-<>.,[] \nx";
    for (int i = 0; i < 4000; ++i) {
        // Texts with few kinds of byte have long runs; some have stretches
        // of blanks; some have an invalid byte.
        std::string kinds;
        for (const char c : std::string(alphabet, sizeof alphabet - 1)) {
            if (rng() % 3 != 0 && (c != 'x' || rng() % 4 == 0))
                kinds += c;
        }
        if (kinds.empty())
            kinds = "+";
        std::string text;
        const std::size_t length = rng() % 400;
        while (text.size() < length)
            text.append(1 + rng() % 12, kinds[rng() % kinds.size()]);
        expect_read_alike(text);
        ASSERT_FALSE(testing::Test::HasFailure()) << text;
    }
}

} // namespace
