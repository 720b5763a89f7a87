#include "interpreter/backend.h"

#include <cerrno>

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

} // namespace

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out, backend choice)
{
#if BFUCK_NATIVE
    if (choice == backend::native || (choice == backend::automatic && worth_compiling(code))) {
        if (native_program native = compile_native(code)) {
            const stop_reason reason = run_native(*native, code, t, in, out);
            // Freeing the code (mprotect, munmap) must not change errno,
            // which the stop has left for die() to read.
            const int stop_errno = errno;
            native.reset();
            errno = stop_errno;
            return reason;
        }
    }
#else
    (void)choice;
#endif
    return execute(code, t, in, out);
}
