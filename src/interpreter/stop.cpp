/*
 * Turns a stop reason into a string literal, which callers must not free.
 */
#include "interpreter/stop.h"

const char* stop_message(stop_reason reason)
{
    switch (reason) {
    case stop_reason::end: return "End of program.";
    case stop_reason::invalid_operant: return "Invalid operant!";
    case stop_reason::pointer_out_of_range: return "Pointer out of range!";
    case stop_reason::unmatched_close: return "Unmatched ']'!";
    }
    // Only a value outside the enumerators gets here.
    return "Unknown stop.";
}
