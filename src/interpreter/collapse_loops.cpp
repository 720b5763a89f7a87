#include "interpreter/collapse_loops.h"

namespace {

collapsed_cell* find(collapsed_loop& loop, collapsed_cell& counter, std::int32_t cell)
{
    if (cell == 0)
        return &counter;
    for (std::size_t i = 0; i < loop.count; ++i) {
        if (loop.cells[i].cell == cell)
            return &loop.cells[i];
    }
    if (loop.count == max_collapsed_cells)
        return nullptr;
    loop.cells[loop.count] = {cell, false, 0};
    return &loop.cells[loop.count++];
}

} // namespace

bool collapse_loop(const op* begin, const op* end, collapsed_loop& out)
{
    out.count = 0;
    collapsed_cell counter{0, false, 0};
    for (const op* o = begin; o != end; ++o) {
        collapsed_cell* c = find(out, counter, o->off);
        if (c == nullptr)
            return false;
        switch (o->code) {
        case opcode::add:
            c->value = static_cast<std::uint8_t>(c->value + o->a);
            break;
        case opcode::set:
            *c = {c->cell, true, static_cast<std::uint8_t>(o->a)};
            break;
        case opcode::multiply: {
            // Its terms add factor * the counter's value: known only when
            // the body has set it, and otherwise they must add nothing.
            const bool known = c->set;
            for (; o + 1 != end && o[1].code == opcode::term; ++o) {
                collapsed_cell* t = find(out, counter, o[1].off);
                if (t == nullptr || (!known && (o[1].a & 0xFF) != 0))
                    return false;
                t->value = static_cast<std::uint8_t>(t->value + o[1].a * c->value);
            }
            *c = {c->cell, true, 0};
            break;
        }
        default:
            return false;
        }
    }
    if (counter.set)
        return false;
    out.step = counter.value;
    return true;
}
