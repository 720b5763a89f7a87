// Start-up cost of a large program: translating a 128 KiB text to
// operations, and the operations to native code.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "interpreter/translate.h"
#if BFUCK_NATIVE
#include "interpreter/native_x64.h"
#endif

namespace {

// 128 KiB of loops, idioms, arithmetic and I/O in a typical mix.
std::string large_text()
{
    static const char* const pieces[] = {"+++", "--", ">", "<<", "[->+<]", "[-]", "[>]", ".", ",",
                                         "[>++<-]", "[", "]", ">>+<-", " ", "\n"};
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < 128 * 1024 - 8)
        text += pieces[rng() % std::size(pieces)];
    return text;
}

void translate_128k(benchmark::State& state)
{
    const std::string text = large_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(text));
}
BENCHMARK(translate_128k)->Unit(benchmark::kMillisecond);

#if BFUCK_NATIVE
void translate_and_compile_128k(benchmark::State& state)
{
    const std::string text = large_text();
    for (auto _ : state) {
        const program code = translate(text);
        benchmark::DoNotOptimize(compile_native(code));
    }
}
BENCHMARK(translate_and_compile_128k)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
