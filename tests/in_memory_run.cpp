#include "in_memory_run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "interpreter/translate.h"
#include "interpreter/walk.h"

namespace {

struct streams {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    char* out_data = nullptr;
    std::size_t out_size = 0;
    std::string in_data;

    explicit streams(std::string_view input) : in_data(input)
    {
        in = fmemopen(in_data.data(), in_data.size(), "r");
        out = open_memstream(&out_data, &out_size);
        if (in == nullptr || out == nullptr)
            throw std::runtime_error("cannot open in-memory streams");
    }
    ~streams()
    {
        std::fclose(in);
        if (out != nullptr)
            std::fclose(out);
        std::free(out_data);
    }

    // Closes the output and fills in what the run left behind.
    run_outcome finish(stop_reason reason, const tape& t)
    {
        std::fclose(out);
        out = nullptr;
        return {reason, std::string(out_data, out_size), std::ftell(in), t};
    }
};

} // namespace

run_outcome run_engine(std::string_view text, std::string_view input, const tape& start,
                       backend engine)
{
    streams s(input);
    auto t = std::make_unique<tape>(start);
    const program code = translate(text);
    const stop_reason reason = run_program(code, *t, s.in, s.out, engine);
    return s.finish(reason, *t);
}

std::optional<run_outcome> run_reference(std::string_view text, std::string_view input,
                                         std::uint64_t budget, const tape& start)
{
    streams s(input);
    auto t = std::make_unique<tape>(start);
    std::size_t pc = 0;
    const std::optional<stop_reason> reason = walk(text, pc, *t, s.in, s.out, budget);
    if (!reason)
        return std::nullopt;
    return s.finish(*reason, *t);
}

fuzz_case split_fuzz_input(std::string_view data)
{
    fuzz_case c;
    const auto choice = static_cast<std::uint8_t>(data[0]);
    c.start.p = choice < 128 ? choice : tape_size - 256 + choice;
    const std::string_view rest = data.substr(1);
    const std::size_t nul = rest.find('\0');
    c.text = rest.substr(0, nul);
    if (nul != std::string_view::npos)
        c.input = rest.substr(nul + 1);
    return c;
}
