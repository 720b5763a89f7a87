#include "interpreter/zero_cells.h"

#include <algorithm>
#include <array>

namespace {

struct known_zeros {
    std::array<std::int32_t, most_zero_cells> cells{};
    std::uint32_t count = 0;

    bool has(std::int32_t off) const
    {
        return std::find(cells.begin(), cells.begin() + count, off) != cells.begin() + count;
    }
    void add(std::int32_t off)
    {
        if (!has(off) && count < most_zero_cells)
            cells[count++] = off;
    }
    void remove(std::int32_t off)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (cells[i] == off) {
                cells[i] = cells[--count];
                return;
            }
        }
    }
    // p moves by `moved`.
    void shift(std::int32_t moved)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            cells[i] -= moved;
    }
};

// What the operation does to the cells known to be 0, from p before it to
// p after it.
void apply(known_zeros& known, const op& o)
{
    switch (o.code) {
    case opcode::block:
    case opcode::output:
        break;
    case opcode::add:
    case opcode::input:
    case opcode::term:
        known.remove(o.off);
        break;
    case opcode::set:
        if (o.a == 0)
            known.add(o.off);
        else
            known.remove(o.off);
        break;
    case opcode::multiply:
    case opcode::counted:
        known.add(o.off);
        break;
    case opcode::move:
        known.shift(o.a);
        break;
    case opcode::loop_end:
        // Past it, the loop has ended on a 0.
        known.shift(o.off);
        known.add(0);
        break;
    case opcode::scan:
        known.count = 0;
        known.add(0);
        break;
    case opcode::unmatched_end:
    case opcode::invalid:
    case opcode::end:
        known.count = 0;
        break;
    }
}

// The end of the loop whose head (its `block`) is at `head`, when the loop
// is that one block and balanced; otherwise 0.
std::size_t single_block_end(const program& code, std::size_t head, std::size_t end)
{
    for (std::size_t pc = head + 1; pc < end; ++pc) {
        switch (code[pc].code) {
        case opcode::add:
        case opcode::set:
        case opcode::multiply:
        case opcode::counted:
        case opcode::term:
        case opcode::output:
        case opcode::input:
            continue;
        case opcode::loop_end:
            return code[pc].a == static_cast<std::int32_t>(head) && code[pc].off == 0 ? pc : 0;
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace

zero_cells find_zero_cells(const program& code, op_range range)
{
    zero_cells out;
    // For each operation, how many loops have their head there (two for
    // two or more: `[[` may make one head of two loops).
    std::vector<std::uint8_t> heads(range.end - range.first, 0);
    for (std::size_t pc = range.first; pc < range.end; ++pc) {
        const op& o = code[pc];
        if (o.code == opcode::loop_end && o.a >= 0 && static_cast<std::size_t>(o.a) >= range.first &&
            static_cast<std::size_t>(o.a) < pc) {
            std::uint8_t& loops = heads[static_cast<std::size_t>(o.a) - range.first];
            loops = static_cast<std::uint8_t>(std::min(loops + 1, 2));
        }
    }
    known_zeros known;
    bool in_stretch = false;
    for (std::size_t pc = range.first; pc < range.end; ++pc) {
        const op& o = code[pc];
        if (const std::uint8_t loops = heads[pc - range.first]; loops != 0) {
            // Known on every turn: before the loop, and after each turn.
            known_zeros kept;
            if (const std::size_t loop_end = loops == 1 ? single_block_end(code, pc, range.end) : 0; loop_end != 0) {
                kept = known;
                known_zeros after_turn = kept;
                for (std::size_t i = pc + 1; i < loop_end; ++i)
                    apply(after_turn, code[i]);
                for (std::uint32_t i = 0; i < kept.count;) {
                    if (after_turn.has(kept.cells[i]))
                        ++i;
                    else
                        kept.remove(kept.cells[i]);
                }
            }
            known = kept;
        }
        const bool arithmetic = o.code == opcode::add || o.code == opcode::set || o.code == opcode::multiply;
        if (arithmetic && !in_stretch && known.count > 0) {
            out.at.push_back(
                {static_cast<std::uint32_t>(pc), static_cast<std::uint32_t>(out.offsets.size()), known.count});
            out.offsets.insert(out.offsets.end(), known.cells.begin(), known.cells.begin() + known.count);
        }
        // A multiply's terms belong to its stretch.
        in_stretch = arithmetic || (o.code == opcode::term && in_stretch);
        apply(known, o);
    }
    return out;
}
