/*
 * Interprets the text directly, with the tape and `pc` as its only lasting state, so a call that
 * ran out of budget can be followed by another that resumes there.
 */
#include "interpreter/walk.h"

std::optional<stop_reason> walk(std::string_view text, std::size_t& pc, tape& t, std::FILE* in,
                                std::FILE* out, std::uint64_t budget)
{
    std::uint8_t* const memory = t.memory;
    for (; pc < text.size(); ++pc) {
        if (budget-- == 0)
            return std::nullopt;
        const char c = text[pc];
        // `[` tests nothing, so a loop's body runs at least once, even on a 0 cell.
        if (c == ' ' || c == '\n' || c == '[' || c == '<' || c == '>') {
            t.p += c == '>' ? 1 : c == '<' ? -1 : 0;
            continue;
        }
        // Every other command uses the current cell.
        if (!on_tape(t.p))
            return stop_reason::pointer_out_of_range;
        std::uint8_t& cell = memory[t.p];
        switch (c) {
        case '+': ++cell; break;
        case '-': --cell; break;
        case '.': putc_unlocked(cell, out); break;
        // At end of input the negative EOF is narrowed to a byte: -1 stores 255.
        case ',': cell = static_cast<std::uint8_t>(getc_unlocked(in)); break;
        case ']':
            if (cell != 0) {
                std::size_t at = pc;
                int depth = 1;
                // In `[[-]>]`, from the last `]`, depth goes 1, 2, 1, 0 and stops at index 0.
                while (depth != 0) {
                    if (at == 0)
                        return stop_reason::unmatched_close;
                    --at;
                    depth += text[at] == ']' ? 1 : text[at] == '[' ? -1 : 0;
                }
                pc = at; // the loop's next command is the one after its `[`
            }
            break;
        default:
            putc_unlocked(cell, out);
            return stop_reason::invalid_operant;
        }
    }
    return stop_reason::end;
}
