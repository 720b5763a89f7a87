#include "interpreter/lex.h"

namespace {

// Reads on from `at` while the bytes belong to one run: `up` adds 1 to
// `amount`, `down` takes 1 away, spaces and line feeds are skipped. Returns
// the first byte after the run.
const char* fold_run(const char* at, const char* end, char up, char down, std::int32_t& amount)
{
    for (; at != end; ++at) {
        const char c = *at;
        if (c == up)
            ++amount;
        else if (c == down)
            --amount;
        else if (c != ' ' && c != '\n')
            break;
    }
    return at;
}

} // namespace

std::vector<command> lex(std::string_view text)
{
    // At most one command per byte. Reserving that much costs only address
    // space: pages are backed when written, and regrowing would copy and
    // fault in every page again.
    std::vector<command> out;
    out.reserve(text.size());
    std::vector<std::int32_t> open_brackets;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const char c = *at++;
        std::int32_t amount = 1;
        switch (c) {
        case '-':
            amount = -1;
            [[fallthrough]];
        case '+':
            at = fold_run(at, end, '+', '-', amount);
            out.push_back({command_kind::add, amount & 0xFF});
            break;
        case '<':
            amount = -1;
            [[fallthrough]];
        case '>':
            at = fold_run(at, end, '>', '<', amount);
            if (amount != 0)
                out.push_back({command_kind::move, amount});
            break;
        case '.':
            at = fold_run(at, end, '.', '.', amount);
            out.push_back({command_kind::output, amount});
            break;
        case ',':
            out.push_back({command_kind::input});
            break;
        case '[':
            open_brackets.push_back(static_cast<std::int32_t>(out.size()));
            out.push_back({command_kind::open});
            break;
        case ']': {
            command close{command_kind::close};
            if (!open_brackets.empty()) {
                close.match = open_brackets.back();
                open_brackets.pop_back();
                out[static_cast<std::size_t>(close.match)].match = static_cast<std::int32_t>(out.size());
            }
            out.push_back(close);
            break;
        }
        case ' ':
        case '\n':
            break;
        default:
            out.push_back({command_kind::invalid});
            return out;
        }
    }
    return out;
}
