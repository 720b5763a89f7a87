// bfuck as it would be if every text were compiled whole before it ran:
// the text in the first argument translated, compiled to native code from
// its start and run, with standard input and output, and a stop other than
// the end reported as bfuck reports it. For bench/compile_time.sh, which
// times what compiling a whole 128 KiB text costs a fresh process, the
// case of a text whose every part runs again.
#include <cstdio>
#include <malloc.h>

#include "frontend/die.h"
#include "interpreter/backend.h"
#include "interpreter/translate.h"

namespace {

tape machine;

} // namespace

int main(int argc, char** argv)
{
    if (argc <= 1)
        return 2;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024); // as bfuck does
    const program code = translate(argv[1]);
    const stop_reason reason = run_program(code, machine, stdin, stdout, backend::native);
    if (reason != stop_reason::end)
        die(stop_message(reason));
    return 0;
}
