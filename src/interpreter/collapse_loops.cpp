#include "interpreter/collapse_loops.h"

#include <array>

namespace {

// An affine map of the cells a body uses, cell i's value after a turn
// being constant[i] + sum over j of factor[i][j] * (cell j's before).
// Rows are set as their cells are found: clearing all of them for each of
// a text's many small loops took a good part of its translation.
struct affine_map {
    std::array<std::int32_t, max_settled_cells> cell;
    std::size_t count = 0;
    std::array<std::uint8_t, max_settled_cells> constant;
    std::array<std::array<std::uint8_t, max_settled_cells>, max_settled_cells> factor;

    // The index of `off`, which starts as the identity; -1 past the limit.
    int find(std::int32_t off)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (cell[i] == off)
                return static_cast<int>(i);
        }
        if (count == max_settled_cells)
            return -1;
        cell[count] = off;
        constant[count] = 0;
        factor[count] = {};
        factor[count][count] = 1;
        return static_cast<int>(count++);
    }
};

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

bool adds_constants_after_first_turn(const op* begin, const op* end, later_turns& out)
{
    // Anything but arithmetic ends the walk through the body below.
    out.count = 0;
    affine_map f;
    if (f.find(0) != 0)
        return false;
    for (const op* o = begin; o != end; ++o) {
        const int c = f.find(o->off);
        if (c < 0)
            return false;
        const auto i = static_cast<std::size_t>(c);
        switch (o->code) {
        case opcode::add:
            f.constant[i] = static_cast<std::uint8_t>(f.constant[i] + o->a);
            break;
        case opcode::set:
            f.constant[i] = static_cast<std::uint8_t>(o->a);
            f.factor[i] = {};
            break;
        case opcode::multiply:
            for (; o + 1 != end && o[1].code == opcode::term; ++o) {
                const int t = f.find(o[1].off);
                if (t < 0)
                    return false;
                const auto k = static_cast<std::uint8_t>(o[1].a);
                const auto ti = static_cast<std::size_t>(t);
                f.constant[ti] = static_cast<std::uint8_t>(f.constant[ti] + k * f.constant[i]);
                for (std::size_t j = 0; j < f.count; ++j)
                    f.factor[ti][j] = static_cast<std::uint8_t>(f.factor[ti][j] + k * f.factor[i][j]);
            }
            f.constant[i] = 0;
            f.factor[i] = {};
            break;
        default:
            return false;
        }
    }
    // The counter adds a constant to itself and nothing reads it.
    for (std::size_t i = 0; i < f.count; ++i) {
        if (f.factor[i][0] != (i == 0 ? 1 : 0))
            return false;
    }
    for (std::size_t j = 1; j < f.count; ++j) {
        if (f.factor[0][j] != 0)
            return false;
    }
    // F(F(x)) = F(x) + d on the other cells.
    for (std::size_t i = 1; i < f.count; ++i) {
        std::uint8_t constant = f.constant[i];
        std::array<std::uint8_t, max_settled_cells> factor{};
        for (std::size_t j = 1; j < f.count; ++j) {
            const std::uint8_t k = f.factor[i][j];
            if (k == 0)
                continue;
            constant = static_cast<std::uint8_t>(constant + k * f.constant[j]);
            for (std::size_t m = 1; m < f.count; ++m)
                factor[m] = static_cast<std::uint8_t>(factor[m] + k * f.factor[j][m]);
        }
        for (std::size_t m = 1; m < f.count; ++m) {
            if (factor[m] != f.factor[i][m])
                return false;
        }
        if (const auto gain = static_cast<std::uint8_t>(constant - f.constant[i]); gain != 0)
            out.gains[out.count++] = {f.cell[i], false, gain};
    }
    out.step = f.constant[0];
    return true;
}
