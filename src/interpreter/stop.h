#pragma once

// Why a run ended. Every reason but `end` is fatal and has its message.
enum class stop_reason {
    end,                  // the walk reached the end of the text
    invalid_operant,      // a byte outside the language was reached
    pointer_out_of_range, // a command used a cell off the tape
    unmatched_close,      // `]` with a nonzero cell and no `[` to go back to
};

const char* stop_message(stop_reason reason);
