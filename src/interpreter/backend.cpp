#include "interpreter/backend.h"

#include <cerrno>

#include "interpreter/execute.h"

#if BFUCK_NATIVE
#include <atomic>
#include <optional>
#include <thread>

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

namespace {

// Compiling pays only when some operation runs more than once: a program
// without a loop runs each operation once, and the interpreter is cheaper.
[[maybe_unused]] bool worth_compiling(const program& code)
{
    for (const op& o : code) {
        if (o.code == opcode::loop_end)
            return true;
    }
    return false;
}

#if BFUCK_NATIVE

// A program of this many operations takes about a millisecond to compile.
// Below it, compiling before the run costs less than starting a thread.
constexpr std::size_t compile_aside_from = 16 * 1024;

// Frees native code with errno as the stop left it, for die() to read:
// freeing (mprotect, munmap) must not change it.
void free_native(native_program& native)
{
    const int stop_errno = errno;
    native.reset();
    errno = stop_errno;
}

// The interpreter runs until the watch is due at a jump back, then native
// code goes on from that loop's head, if it can; else the interpreter goes
// on, and tries again at the next jump back once the watch is due again.
// `rearm` makes it due again: for a count, the next jump back.
template <class Native, class Rearm>
stop_reason run_then_native(const program& code, tape& t, std::FILE* in, std::FILE* out, jump_watch& watch,
                            Native native, Rearm rearm)
{
    std::size_t pc = 0;
    for (;;) {
        if (const std::optional<stop_reason> reason = execute_watched(code, pc, t, in, out, watch))
            return *reason;
        if (const native_code* ready = native()) {
            if (const std::optional<stop_reason> reason = run_native_at(*ready, code, pc, t, in, out))
                return *reason;
            rearm();
        } else {
            watch = {}; // no native code to go on in
        }
    }
}

// A large program starts at once in the interpreter while its native code
// is compiled on another thread, and goes on in that code from the first
// loop head it jumps back to once the code is ready: a run that ends sooner
// never waits for it. Nothing when no thread can be had.
std::optional<stop_reason> run_while_compiling(const program& code, tape& t, std::FILE* in, std::FILE* out)
{
    std::atomic<bool> ready{false};
    std::atomic<bool> cancel{false};
    native_program native;
    const int saved_errno = errno;
    std::thread compiler;
    try {
        compiler = std::thread([&] {
            native = compile_native(code, {&cancel, true});
            ready.store(true, std::memory_order_release);
        });
    } catch (...) {
        errno = saved_errno;
        return std::nullopt;
    }
    errno = saved_errno;
    jump_watch watch{&ready};
    const stop_reason reason = run_then_native(
        code, t, in, out, watch, [&] { return native.get(); }, [] {});
    const int stop_errno = errno;
    cancel.store(true, std::memory_order_relaxed);
    compiler.join();
    native.reset();
    errno = stop_errno;
    return reason;
}

// The same with the switch at a given jump back and the compiling done there,
// so that tests can put it anywhere.
stop_reason run_native_after(const program& code, tape& t, std::FILE* in, std::FILE* out, std::uint64_t jumps)
{
    native_program native;
    bool compiled = false;
    jump_watch watch{nullptr, jumps};
    const auto get = [&]() -> const native_code* {
        if (!compiled) {
            native = compile_native(code, {nullptr, true});
            compiled = true;
        }
        return native.get();
    };
    const stop_reason reason = run_then_native(code, t, in, out, watch, get, [&] { watch.jumps = 1; });
    free_native(native);
    return reason;
}

#endif

} // namespace

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out, backend choice,
                        std::uint64_t jumps)
{
#if BFUCK_NATIVE
    if (choice == backend::native_after_jumps)
        return jumps == 0 ? run_program(code, t, in, out, backend::native) : run_native_after(code, t, in, out, jumps);
    if (choice == backend::native || (choice == backend::automatic && worth_compiling(code))) {
        if (choice == backend::automatic && code.size() >= compile_aside_from) {
            if (const std::optional<stop_reason> reason = run_while_compiling(code, t, in, out))
                return *reason;
        }
        if (native_program native = compile_native(code)) {
            const stop_reason reason = run_native(*native, code, t, in, out);
            free_native(native);
            return reason;
        }
    }
#else
    (void)choice;
    (void)jumps;
#endif
    return execute(code, t, in, out);
}
