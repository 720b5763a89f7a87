#include "interpreter/lex.h"

namespace {

// Reads on while the bytes belong to one run: `up` adds 1 to `amount`,
// `down` takes 1 away, spaces and line feeds are skipped.
void fold_run(lexer& in, char up, char down, std::int32_t& amount)
{
    for (; in.at != in.end; ++in.at) {
        const char c = *in.at;
        if (c == up)
            ++amount;
        else if (c == down)
            --amount;
        else if (c != ' ' && c != '\n')
            break;
    }
}

} // namespace

command next_command(lexer& in)
{
    while (in.at != in.end) {
        const char c = *in.at++;
        std::int32_t amount = 1;
        switch (c) {
        case '-':
            amount = -1;
            [[fallthrough]];
        case '+':
            fold_run(in, '+', '-', amount);
            return {command_kind::add, amount & 0xFF};
        case '<':
            amount = -1;
            [[fallthrough]];
        case '>':
            fold_run(in, '>', '<', amount);
            if (amount != 0)
                return {command_kind::move, amount};
            break; // `><` moves nothing: read on
        case '.':
            fold_run(in, '.', '.', amount);
            return {command_kind::output, amount};
        case ',':
            return {command_kind::input};
        case '[':
            return {command_kind::open};
        case ']':
            return {command_kind::close};
        case ' ':
        case '\n':
            break;
        default:
            in.at = in.end;
            return {command_kind::invalid};
        }
    }
    return {command_kind::end};
}
