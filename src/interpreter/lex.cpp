#include "interpreter/lex.h"

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\n';
}

// Reads on from `at` while the bytes belong to one run: `up` adds 1 to
// `amount`, `down` takes 1 away, spaces and line feeds are skipped. Returns
// where the run ends. Works on a copy of the place, which stays in a
// register, rather than on the lexer.
const char* fold_run(const char* at, const char* end, char up, char down, std::int32_t& amount)
{
    std::int32_t n = amount;
    for (; at != end; ++at) {
        const char c = *at;
        if (c == up)
            ++n;
        else if (c == down)
            --n;
        else if (!blank(c))
            break;
    }
    amount = n;
    return at;
}

} // namespace

command next_command(lexer& in)
{
    const char* at = in.at;
    const char* const end = in.end;
    while (at != end) {
        const char c = *at++;
        std::int32_t amount = 1;
        switch (c) {
        case '-':
            amount = -1;
            [[fallthrough]];
        case '+':
            in.at = fold_run(at, end, '+', '-', amount);
            return {command_kind::add, amount & 0xFF};
        case '<':
            amount = -1;
            [[fallthrough]];
        case '>':
            at = fold_run(at, end, '>', '<', amount);
            if (amount != 0) {
                in.at = at;
                return {command_kind::move, amount};
            }
            break; // `><` moves nothing: read on
        case '.':
            in.at = fold_run(at, end, '.', '.', amount);
            return {command_kind::output, amount};
        case ',':
            in.at = at;
            return {command_kind::input};
        case '[':
            in.at = at;
            return {command_kind::open};
        case ']':
            in.at = at;
            return {command_kind::close};
        case ' ':
        case '\n':
            // Indentation comes in stretches: skip one without going back
            // through the switch for each byte.
            while (at != end && blank(*at))
                ++at;
            break;
        default:
            in.at = end;
            return {command_kind::invalid};
        }
    }
    in.at = end;
    return {command_kind::end};
}
