#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// First stage of translation: the program text read as commands, with runs
// folded and spaces and line feeds skipped. The translation reads the
// commands as they come, a batch at a time, so the text is never held whole
// in any other form.

enum class command_kind : std::uint8_t {
    add,     // a run of `+` and `-`; amount = net change mod 256 (may be 0)
    output,  // a run of `.`; amount = its length
    input,   // one `,`
    open,    // `[`
    close,   // `]`
    invalid, // a byte outside the language
    end,     // the end of the text
};

// A run of `<` and `>` is not a command of its own: its net distance is the
// `shift` of the command after it, which moves the pointer first. Moves and
// other commands alternate in most texts, and so a translation that takes
// one command at a time takes half as many.
struct command {
    command_kind kind;
    std::int32_t amount = 0;
    std::int32_t shift = 0;
};

// Where reading has got to. The text is read 64 bytes at a time, each byte
// compared with every command at once; the runs that begin in those bytes
// are then folded without a branch per byte, which matters because runs are
// short and where they end cannot be predicted.
struct lexer {
    const char* at; // the next 64 bytes to read
    const char* end;
    // The command that began before `at` and may go on past it (`end` for
    // none yet), the distance of the moves since it, and whether the byte
    // before `at` belongs to a run of adds or outputs.
    command run{command_kind::end};
    std::int32_t moves_after = 0;
    std::uint64_t run_bytes_before = 0; // bit 0: add, bit 1: output
    bool done = false;                  // `end` is in `ready`
    // Commands read and not yet taken, ready[next] .. ready[count - 1]:
    // read in batches, one block or more, so that the reading stays in a
    // loop of its own.
    std::uint32_t next = 0;
    std::uint32_t count = 0;
    std::array<command, 256> ready;
};

lexer start_lexing(std::string_view text);

// Reads on until at least `wanted` commands are ready, or `end` is.
void read_commands(lexer& in, std::uint32_t wanted);

// The command `ahead` places on from the next, without taking it; past the
// end, `end`. `ahead` stays small, below half of `ready`, since a batch may
// bring up to one block's commands more than it was asked for.
inline command peek_command(lexer& in, std::uint32_t ahead)
{
    if (in.count - in.next <= ahead) {
        read_commands(in, ahead + 1);
        if (in.count - in.next <= ahead)
            return {command_kind::end};
    }
    return in.ready[in.next + ahead];
}

// The next command. Nothing after the first invalid byte can ever run (the
// walk only moves forward or jumps back), so after `invalid` comes `end`.
inline command next_command(lexer& in)
{
    const command c = peek_command(in, 0);
    if (c.kind != command_kind::end)
        ++in.next;
    return c;
}
