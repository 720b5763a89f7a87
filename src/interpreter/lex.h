#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// First stage of translation: the program text as a list of commands, with
// runs folded, spaces and line feeds dropped and brackets paired.

enum class command_kind : std::uint8_t {
    add,     // a run of `+` and `-`; amount = net change mod 256 (may be 0)
    move,    // a run of `<` and `>`; amount = net distance, never 0
    output,  // a run of `.`; amount = its length
    input,   // one `,`
    open,    // `[`; match = index of its `]`, or -1
    close,   // `]`; match = index of its `[`, or -1
    invalid, // a byte outside the language; always the last command
};

struct command {
    command_kind kind;
    std::int32_t amount = 0;
    std::int32_t match = -1;
};

// Nothing after the first invalid byte can ever run (the walk only moves
// forward or jumps back), so the list stops there.
std::vector<command> lex(std::string_view text);
