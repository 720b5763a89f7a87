#include "interpreter/backend.h"

#include <cerrno>
#include <optional>

#include "interpreter/execute.h"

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

// The interpreter until its `jumps`-th jump back, then native code compiled
// to go on from that loop's head. Where it cannot go on there, the
// interpreter runs the rest.
stop_reason run_then_native(const program& code, tape& t, std::FILE* in, std::FILE* out, std::uint64_t jumps)
{
    std::size_t pc = 0;
    if (const std::optional<stop_reason> reason = execute_until_jump(code, pc, t, in, out, jumps))
        return *reason;
    if (native_program native = compile_native(code, pc)) {
        const std::optional<stop_reason> reason = run_native_from_head(*native, code, t, in, out);
        free_native(native);
        if (reason)
            return *reason;
    }
    return *execute_until_jump(code, pc, t, in, out, 0);
}

} // namespace

#endif

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out, backend choice,
                        std::uint64_t jumps)
{
#if BFUCK_NATIVE
    switch (choice) {
    case backend::automatic:
        return run_then_native(code, t, in, out, 1);
    case backend::native_after_jumps:
        return run_then_native(code, t, in, out, jumps);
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
