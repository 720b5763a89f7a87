// libFuzzer target: the engine against the plain walk on any text and input.
//
// The fuzzer's bytes are: one byte choosing where on the tape the run
// starts, then the text, then a NUL, then the input. A text that the walk
// does not finish within its budget is skipped; the engine then never runs,
// so it carries no budget of its own, and a hang of the engine where the walk
// ended shows as a libFuzzer timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "in_memory_run.h"

namespace {

constexpr std::uint64_t budget = 50'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const fuzz_case c = split_fuzz_input({reinterpret_cast<const char*>(data), size});
    const tape& start = c.start;
    const std::string_view text = c.text, input = c.input;

    const std::optional<run_outcome> expected = run_reference(text, input, budget, start);
    if (!expected)
        return 0;
    // The interpreter hands the run to native code at a jump back that the
    // input's length picks.
    const std::uint64_t switch_at = 1 + size % 9;
    for (const auto& [engine, jumps] : {std::pair{backend::interpreter, std::uint64_t{0}},
                                        std::pair{backend::native, std::uint64_t{0}},
                                        std::pair{backend::native_after_jumps, switch_at}}) {
        const run_outcome got = run_engine(text, input, start, engine, jumps);
        bool same = got.reason == expected->reason && got.output == expected->output &&
                    got.input_consumed == expected->input_consumed;
        if (same && expected->reason == stop_reason::end)
            same = got.final_tape == expected->final_tape;
        if (!same)
            std::abort();
    }
    return 0;
}
