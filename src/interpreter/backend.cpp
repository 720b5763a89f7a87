#include "interpreter/backend.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "interpreter/execute.h"
#include "interpreter/loops.h"

#if BFUCK_NATIVE
#include "interpreter/native_x64.h"
#endif

bool native_available()
{
#if BFUCK_NATIVE
    return compile_native(program{{opcode::end}}) != nullptr;
#else
    return false;
#endif
}

#if BFUCK_NATIVE

namespace {

// Frees native code with errno as the stop left it, for die() to read:
// freeing (mprotect, munmap) must not change it.
void free_native(native_program& native)
{
    const int stop_errno = errno;
    native.reset();
    errno = stop_errno;
}

// The loop among `tops` that holds the loop head `pc`.
std::size_t top_loop_at(const std::vector<op_range>& tops, std::size_t pc)
{
    const auto after = std::upper_bound(tops.begin(), tops.end(), pc,
                                        [](std::size_t at, const op_range& loop) { return at < loop.first; });
    return static_cast<std::size_t>(after - tops.begin()) - 1;
}

// What to compile from tops[first] on: it, the loops after it while the
// whole stays within `up_to` operations, and after the last loop the rest
// of the text, if that fits too.
op_range range_to_compile(const program& code, const std::vector<op_range>& tops, std::size_t first,
                          std::size_t up_to)
{
    std::size_t last = first;
    while (last + 1 < tops.size() && tops[last + 1].end - tops[first].first <= up_to)
        ++last;
    const bool to_the_end = last + 1 == tops.size() && code.size() - tops[first].first <= up_to;
    return {tops[first].first, to_the_end ? code.size() : tops[last].end};
}

// The interpreter until its `jumps`-th jump back, then native code compiled
// for a stretch of the text from the loop around that head that no other
// loop is in, which goes on from the head. Past that stretch, the
// interpreter takes over again, until the next jump back. Code left behind
// is freed: nothing in it runs again. Of what lies outside every loop, only
// what is between loops compiled together, or after the last one, is
// compiled with them.
//
// Each stretch compiled may be twice as long as the one before, which keeps
// the number of compiles small in a text of many loops.
stop_reason run_then_native(const program& code, tape& t, std::FILE* in, std::FILE* out, std::uint64_t jumps,
                            std::size_t first_range)
{
    std::vector<op_range> tops; // found at the first jump back
    std::size_t up_to = first_range;
    std::size_t pc = 0;
    for (;;) {
        if (const std::optional<stop_reason> reason = execute_until_jump(code, pc, t, in, out, jumps))
            return *reason;
        if (tops.empty())
            tops = top_level_loops(code);
        const std::size_t first = top_loop_at(tops, pc);
        const op_range range = range_to_compile(code, tops, first, up_to);
        up_to = std::min(2 * up_to, code.size());
        native_program native = compile_native(code, pc, range, &t);
        if (!native)
            return *execute_until_jump(code, pc, t, in, out, 0);
        const std::size_t head = pc;
        const std::optional<stop_reason> reason = run_native_from_head(*native, code, t, in, out, pc);
        free_native(native);
        if (reason)
            return *reason;
        if (pc == head) {
            // The code could not go on there: the interpreter runs the rest
            // of the loop.
            if (const std::optional<stop_reason> left =
                    execute_until_jump(code, pc, t, in, out, 0, tops[first].end - 1))
                return *left;
        }
    }
}

} // namespace

#endif

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out, backend choice,
                        std::uint64_t jumps)
{
#if BFUCK_NATIVE
    switch (choice) {
    case backend::automatic:
        return run_then_native(code, t, in, out, 1, first_range_compiled);
    case backend::native_after_jumps:
        return run_then_native(code, t, in, out, jumps, 1);
    case backend::native:
        if (native_program native = compile_native(code)) {
            const stop_reason reason = run_native(*native, code, t, in, out);
            free_native(native);
            return reason;
        }
        break;
    case backend::interpreter:
        break;
    }
#else
    (void)choice;
    (void)jumps;
#endif
    return execute(code, t, in, out);
}
