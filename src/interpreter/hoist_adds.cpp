#include "interpreter/hoist_adds.h"

#include <array>
#include <cstddef>

namespace {

// Loops that use more cells than this, or cells further from p at their
// head than `reach`, are left alone.
constexpr std::size_t max_cells = 256;
constexpr std::int32_t reach = 1024;

struct cell_use {
    std::int32_t off = 0;
    bool only_adds = true; // by the loop's own body, with nothing reading it
    std::uint8_t amount = 0;
};

// The cells a loop uses, as offsets from p at its head, each found through
// its offset's slot: a body of thousands of operations on a hundred cells
// costs a lookup per operation, not a search.
struct loop_cells {
    std::array<cell_use, max_cells> cells{};
    std::size_t count = 0;
    bool wide = false; // too many, or too far
    std::array<std::int16_t, 2 * reach> slots;

    loop_cells()
    {
        slots.fill(-1);
    }

    cell_use* find(std::int32_t off)
    {
        if (off < -reach || off >= reach) {
            wide = true;
            return nullptr;
        }
        std::int16_t& slot = slots[static_cast<std::size_t>(off + reach)];
        if (slot >= 0)
            return &cells[static_cast<std::size_t>(slot)];
        if (count == max_cells) {
            wide = true;
            return nullptr;
        }
        slot = static_cast<std::int16_t>(count);
        cells[count] = {off, true, 0};
        return &cells[count++];
    }
    void touch(std::int32_t off)
    {
        if (cell_use* c = find(off))
            c->only_adds = false;
    }
    void clear()
    {
        for (std::size_t i = 0; i < count; ++i)
            slots[static_cast<std::size_t>(cells[i].off + reach)] = -1;
        count = 0;
        wide = false;
    }
};

// Reads the body of `loop`, which has no loop inside it (its idioms are
// operations of their own).
void read_body(const program& code, const loop_info& loop, loop_cells& cells)
{
    std::int32_t shift = 0;
    for (std::size_t pc = head_of(code, loop); pc < loop.end; ++pc) {
        const op& o = code[pc];
        switch (o.code) {
        case opcode::block:
            break;
        case opcode::move:
            shift += o.a;
            break;
        case opcode::add:
            if (cell_use* c = cells.find(shift + o.off))
                c->amount = static_cast<std::uint8_t>(c->amount + o.a);
            break;
        case opcode::multiply:
        case opcode::counted: {
            const std::size_t terms = terms_after(&o);
            for (std::size_t i = 0; i <= terms; ++i)
                cells.touch(shift + code[pc + i].off);
            pc += terms;
            break;
        }
        default:
            cells.touch(shift + o.off);
            break;
        }
    }
}

} // namespace

hoisted_adds find_hoisted_adds(const program& code, const loop_structure& structure)
{
    const std::vector<loop_info>& loops = structure.loops;
    hoisted_adds out;
    out.dropped.assign(code.size(), false);
    loop_cells cells;
    for (std::size_t index = 0; index < loops.size(); ++index) {
        const loop_info& loop = loops[index];
        // Only loops with none inside: those are disjoint, so each
        // operation is read once at most. The first loop after this one in
        // the order of heads is inside it if any is.
        const bool has_inner = index + 1 < loops.size() && head_of(code, loops[index + 1]) <= loop.end;
        if (!loop.balanced || has_inner || code[loop.end].off != 0)
            continue;
        cells.clear();
        read_body(code, loop, cells);
        cell_use* counter = cells.find(0);
        if (cells.wide || counter == nullptr || !counter->only_adds)
            continue;
        hoisted_loop hoisted{static_cast<std::uint32_t>(index), counter->amount,
                             static_cast<std::uint32_t>(out.adds.size()), 0};
        for (std::size_t i = 0; i < cells.count; ++i) {
            const cell_use& c = cells.cells[i];
            if (c.off != 0 && c.only_adds && c.amount != 0)
                out.adds.push_back({c.off, c.amount});
        }
        hoisted.count = static_cast<std::uint32_t>(out.adds.size()) - hoisted.first;
        if (hoisted.count == 0)
            continue;
        std::int32_t shift = 0;
        for (std::size_t pc = head_of(code, loop); pc < loop.end; ++pc) {
            const op& o = code[pc];
            if (o.code == opcode::move)
                shift += o.a;
            if (o.code != opcode::add || shift + o.off == 0)
                continue;
            if (const cell_use* c = cells.find(shift + o.off); c->only_adds)
                out.dropped[pc] = true;
        }
        out.loops.push_back(hoisted);
    }
    return out;
}
