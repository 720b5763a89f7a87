#include "in_memory_run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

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

// The engine's tape with no memory mapped right next to it, so that native
// code that reads or writes past an end of the tape and its margin of zeros
// faults rather than going unseen; a write into the margin shows in the
// final tape. One run in two has the unmapped page just before the margin
// before the first cell, the other just after the tape's pointer, which
// follows the margin after the last cell.
class guarded_tape {
public:
    explicit guarded_tape(const tape& start)
    {
        static bool guard_after = false;
        guard_after = !guard_after;
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (sizeof(tape) + page - 1) / page;
        size_ = (pages + 2) * page;
        void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        base_ = static_cast<char*>(base);
        if (mprotect(base_, page, PROT_NONE) != 0 || mprotect(base_ + (pages + 1) * page, page, PROT_NONE) != 0)
            throw std::runtime_error("cannot protect the guard pages");
        char* const at = guard_after ? base_ + (pages + 1) * page - sizeof(tape) : base_ + page;
        tape_ = new (at) tape(start);
    }
    ~guarded_tape() { munmap(base_, size_); }
    guarded_tape(const guarded_tape&) = delete;
    guarded_tape& operator=(const guarded_tape&) = delete;

    tape& get() { return *tape_; }

private:
    char* base_ = nullptr;
    std::size_t size_ = 0;
    tape* tape_ = nullptr;
};

} // namespace

run_outcome run_engine(std::string_view text, std::string_view input, const tape& start,
                       backend engine, std::uint64_t jumps)
{
    streams s(input);
    guarded_tape t(start);
    const program code = translate(text);
    const stop_reason reason = run_program(code, t.get(), s.in, s.out, engine, jumps);
    return s.finish(reason, t.get());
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
