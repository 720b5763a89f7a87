#include "interpreter/bfuck_parser.h"

#include <cstdio>

#include "frontend/die.h"
#include "interpreter/backend.h"
#include "interpreter/translate.h"

namespace {

tape machine; // the process's tape and data pointer, zeroed at start-up

} // namespace

void bfuck_parser(const char* text)
{
    const program code = translate(text);
    const stop_reason reason = run_program(code, machine, stdin, stdout);
    // Nothing may run between the failing point and die(): errno decides
    // the form of the message.
    if (reason != stop_reason::end)
        die(stop_message(reason));
}
