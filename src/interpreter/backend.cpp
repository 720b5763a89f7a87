#include "interpreter/backend.h"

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

stop_reason run_program(const program& code, tape& t, std::FILE* in, std::FILE* out, backend choice)
{
#if BFUCK_NATIVE
    if (choice != backend::interpreter) {
        if (const native_program native = compile_native(code))
            return run_native(*native, code, t, in, out);
    }
#else
    (void)choice;
#endif
    return execute(code, t, in, out);
}
