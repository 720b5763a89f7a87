#pragma once

#include <cstdint>

// First stage of translation: the program text read one command at a time,
// with runs folded and spaces and line feeds skipped. The translation reads
// the commands as they come, so the text is never held in any other form.

enum class command_kind : std::uint8_t {
    add,     // a run of `+` and `-`; amount = net change mod 256 (may be 0)
    move,    // a run of `<` and `>`; amount = net distance, never 0
    output,  // a run of `.`; amount = its length
    input,   // one `,`
    open,    // `[`
    close,   // `]`
    invalid, // a byte outside the language
    end,     // the end of the text
};

struct command {
    command_kind kind;
    std::int32_t amount = 0;
};

// Where reading has got to. A copy reads ahead without moving this one on.
struct lexer {
    const char* at;
    const char* end;
};

// The next command. Nothing after the first invalid byte can ever run (the
// walk only moves forward or jumps back), so after `invalid` comes `end`.
command next_command(lexer& in);
