#include "interpreter/lex.h"

namespace {

// Appends `kind` with `amount`, folding it into the previous command when
// both belong to the same run.
void push_run(std::vector<command>& out, command_kind kind, std::int32_t amount)
{
    if (!out.empty() && out.back().kind == kind) {
        command& last = out.back();
        last.amount += amount;
        if (kind == command_kind::add)
            last.amount &= 0xFF;
        if (kind == command_kind::move && last.amount == 0)
            out.pop_back();
        return;
    }
    out.push_back({kind, kind == command_kind::add ? (amount & 0xFF) : amount});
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
    for (const char c : text) {
        switch (c) {
        case '+': push_run(out, command_kind::add, 1); break;
        case '-': push_run(out, command_kind::add, -1); break;
        case '>': push_run(out, command_kind::move, 1); break;
        case '<': push_run(out, command_kind::move, -1); break;
        case '.': push_run(out, command_kind::output, 1); break;
        case ',': out.push_back({command_kind::input}); break;
        case '[':
            open_brackets.push_back(static_cast<std::int32_t>(out.size()));
            out.push_back({command_kind::open});
            break;
        case ']': {
            command close{command_kind::close};
            if (!open_brackets.empty()) {
                close.match = open_brackets.back();
                open_brackets.pop_back();
                out[close.match].match = static_cast<std::int32_t>(out.size());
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
