/*
 * Runs a text straight on the caller's tape, whose cells and pointer stay as they stood at the
 * stop.
 */
#include "reference_walk.h"

std::optional<stop_reason> reference_walk(std::string_view text, tape& t, std::FILE* in,
                                          std::FILE* out, std::uint64_t budget)
{
    std::uint8_t* const memory = t.memory;
    for (std::size_t pc = 0; pc < text.size(); ++pc) {
        // Blanks and moves spend budget too, but the search for a `[` does not: `++` ends normally
        // with 2 and gives empty with 1.
        if (budget-- == 0)
            return std::nullopt;
        const char c = text[pc];
        // `[` tests nothing, so a loop's body runs at least once. Moves may leave the tape until
        // another command uses the cell.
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
        case '.': std::fputc(cell, out); break;
        case ',': cell = static_cast<std::uint8_t>(std::fgetc(in)); break;
        case ']':
            if (cell != 0) {
                int depth = 1;
                while (depth != 0) {
                    if (pc == 0)
                        return stop_reason::unmatched_close;
                    // Stops on the matching `[`, which the outer `++pc` then steps past.
                    --pc;
                    depth += text[pc] == ']' ? 1 : text[pc] == '[' ? -1 : 0;
                }
            }
            break;
        default:
            std::fputc(cell, out);
            return stop_reason::invalid_operant;
        }
    }
    return stop_reason::end;
}
