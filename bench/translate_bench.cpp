// Start-up cost of a large program: translating a 128 KiB text to
// operations, and the operations to native code.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "interpreter/translate.h"
#if BFUCK_NATIVE
#include "interpreter/native_x64.h"
#endif

namespace {

// 128 KiB of loops, idioms, arithmetic and I/O mixed at random: the
// hardest case for the translation's branches.
std::string random_text()
{
    static const char* const pieces[] = {"+++", "--", ">", "<<", "[->+<]", "[-]", "[>]", ".", ",",
                                         "[>++<-]", "[", "]", ">>+<-", " ", "\n"};
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < 128 * 1024 - 8)
        text += pieces[rng() % std::size(pieces)];
    return text;
}

// A program as people write them: the long-body benchmark program, whose
// body is long runs of arithmetic, repeated to 128 KiB.
std::string written_text()
{
    std::ifstream file(BFUCK_BENCH_PROGRAMS "/long_body.b");
    const std::string program{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string text;
    while (text.size() + program.size() <= 128 * 1024)
        text += program;
    return text;
}

void translate_128k(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(text));
}
BENCHMARK_CAPTURE(translate_128k, random, random_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_128k, written, written_text())->Unit(benchmark::kMillisecond);

#if BFUCK_NATIVE
void translate_and_compile_128k(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        const program code = translate(text);
        benchmark::DoNotOptimize(compile_native(code));
    }
}
BENCHMARK_CAPTURE(translate_and_compile_128k, random, random_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_and_compile_128k, written, written_text())->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
