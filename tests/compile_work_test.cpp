// Compiling to native code reads each operation a bounded number of times,
// whatever the text's shape: doubling a text at most doubles the work.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "interpreter/native_x64.h"
#include "interpreter/translate.h"

namespace {

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

std::string repeat_text(const std::string& s, std::size_t n)
{
    std::string t;
    for (std::size_t i = 0; i < n; ++i)
        t += s;
    return t;
}

std::uint64_t work_for(const std::string& text)
{
    const program code = translate(text);
    const native_program native = compile_native(code);
    if (!native)
        return 0;
    return compile_work(*native);
}

struct shape {
    const char* name;
    std::function<std::string(std::size_t)> text; // grows in proportion to n
};

void PrintTo(const shape& s, std::ostream* os)
{
    *os << s.name;
}

class compile_work_test : public testing::TestWithParam<shape> {};

TEST_P(compile_work_test, grows_in_proportion_to_the_text)
{
    const shape& s = GetParam();
    const std::uint64_t once = work_for(s.text(4096));
    const std::uint64_t twice = work_for(s.text(8192));
    if (once == 0)
        GTEST_SKIP() << "no executable memory here";
    const double ratio = static_cast<double>(twice) / static_cast<double>(once);
    EXPECT_GT(ratio, 1.5) << once << " then " << twice;
    EXPECT_LT(ratio, 2.5) << once << " then " << twice;
}

std::vector<shape> shapes()
{
    return {
        // Many loops closing onto one head, each ending a long first block.
        {"shared_heads",
         [](std::size_t n) { return "+" + repeat('[', n) + repeat(',', 2 * n) + repeat(']', n) + "."; }},
        {"shared_heads_with_moves",
         [](std::size_t n) {
             return "+" + repeat('[', n) + repeat('>', n) + repeat('<', n) + repeat_text("-]", n) + ".";
         }},
        // Each `]` after a `-`: a loop whose cell is known to be 0 where its
        // `]` tests it, right after the loop inside on the same cell, turns
        // once and is no loop.
        {"deep_nest", [](std::size_t n) { return "+" + repeat('[', n) + "-" + repeat_text("-]", n) + "."; }},
        {"deep_balanced_nest",
         [](std::size_t n) {
             std::string t = "+";
             for (std::size_t i = 0; i < n; ++i)
                 t += "[>+";
             for (std::size_t i = 0; i < n; ++i)
                 t += "<-]";
             return t;
         }},
        {"long_body",
         [](std::size_t n) {
             std::string t = "+[";
             for (std::size_t i = 0; i < n; ++i)
                 t += ">+[->+<]>,<<";
             return t + "-]";
         }},
        // Stretches between scans with one small loop after another, as
        // wide as the tape: each few loops have registers of their own.
        {"wide_stretches_of_loops",
         [](std::size_t n) {
             std::string t = "+[[>]";
             for (std::size_t i = 0; i < n; ++i)
                 t += "+[.-]>";
             return t + "[<]]";
         }},
        // Loops made twice, on the assumption of where their zero tests end.
        // A nest of loops on the same cells, which the loop around holds as
        // well as each would: weighed once, not once for each level. (Half
        // the text at most is made twice: the nest after the loop.)
        {"deep_nest_after_zero_test",
         [](std::size_t n) {
             const std::string nest = repeat_text("[>+<", n) + repeat_text("-]", n);
             return "+[>[>]+[<]" + nest + "]" + nest;
         }},
        {"deep_nest_of_zero_tests",
         [](std::size_t n) {
             std::string t = "+";
             for (std::size_t i = 0; i < n; ++i)
                 t += "[>[>]+[<]";
             return t + repeat_text("-]", n);
         }},
        {"zero_tests_side_by_side",
         [](std::size_t n) {
             std::string t = "+[";
             for (std::size_t i = 0; i < n; ++i)
                 t += ">[>]+[<]+[.-]";
             return t + "-]";
         }},
        {"many_small_loops",
         [](std::size_t n) {
             std::string t;
             for (std::size_t i = 0; i < n; ++i)
                 t += "+[->+<]>";
             return t;
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(texts, compile_work_test, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<shape>& info) { return info.param.name; });

} // namespace
