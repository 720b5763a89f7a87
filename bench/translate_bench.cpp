// Start-up cost of a large program: translating a 128 KiB text to
// operations, and the operations to native code.
#include <benchmark/benchmark.h>

#include <malloc.h>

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

// Shapes whose cost once grew faster than their size, each at half and at
// full size: the second figure should be twice the first.
// Many loops closing onto one head that starts with a long block.
std::string shared_heads(std::size_t bytes)
{
    const std::size_t d = bytes / 4;
    return "+" + std::string(d, '[') + std::string(2 * d, ',') + std::string(d, ']') + ".";
}

std::string deep_nest(std::size_t bytes)
{
    std::string text = "+";
    for (std::size_t i = 0; i < bytes / 6; ++i)
        text += "[>+";
    for (std::size_t i = 0; i < bytes / 6; ++i)
        text += "<-]";
    return text;
}

// One loop whose body is the whole text.
std::string long_body(std::size_t bytes)
{
    std::string text = "+[";
    while (text.size() + 14 < bytes)
        text += ">+[->+<]>,<<";
    return text + "-]";
}

void translate_128k(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(text));
}
BENCHMARK_CAPTURE(translate_128k, random, random_text())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_128k, written, written_text())->Unit(benchmark::kMillisecond);

void translate_shape(benchmark::State& state, std::string (*shape)(std::size_t))
{
    const std::string text = shape(static_cast<std::size_t>(state.range(0)) * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(text));
}
BENCHMARK_CAPTURE(translate_shape, shared_heads, shared_heads)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_shape, deep_nest, deep_nest)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_shape, long_body, long_body)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

#if BFUCK_NATIVE
void translate_and_compile_shape(benchmark::State& state, std::string (*shape)(std::size_t))
{
    const std::string text = shape(static_cast<std::size_t>(state.range(0)) * 1024);
    for (auto _ : state) {
        const program code = translate(text);
        benchmark::DoNotOptimize(compile_native(code));
    }
}
BENCHMARK_CAPTURE(translate_and_compile_shape, shared_heads, shared_heads)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_and_compile_shape, deep_nest, deep_nest)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translate_and_compile_shape, long_body, long_body)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv)
{
    // As bfuck does: the translation's arrays then come from the system
    // and go back to it whole, so that each run starts from fresh memory,
    // as a run of bfuck does, rather than from what malloc kept or trimmed
    // after the last one.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
