#include "interpreter/zero_cells.h"

namespace {

// Cells zero_window_low .. zero_window_low + 63 from p, one bit each.
struct known_zeros {
    std::uint64_t bits = 0;

    static std::uint64_t bit(std::int32_t off)
    {
        return off >= zero_window_low && off < zero_window_low + 64 ? std::uint64_t{1} << (off - zero_window_low) : 0;
    }
    void add(std::int32_t off)
    {
        bits |= bit(off);
    }
    void remove(std::int32_t off)
    {
        bits &= ~bit(off);
    }
    // p moves by `moved`: each cell's offset goes down by as much.
    void shift(std::int32_t moved)
    {
        if (moved >= 64 || moved <= -64)
            bits = 0;
        else if (moved > 0)
            bits >>= moved;
        else if (moved < 0)
            bits <<= -moved;
    }
};

// What the operation does to the cells known to be 0, from p before it to
// p after it.
inline void apply(known_zeros& known, const op& o)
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
        known.bits = 0;
        known.add(0);
        break;
    case opcode::unmatched_end:
    case opcode::invalid:
    case opcode::end:
        known.bits = 0;
        break;
    }
}

} // namespace

zero_cells find_zero_cells(const program& code, const loop_structure& structure, op_range range)
{
    zero_cells out;
    const std::vector<loop_info>& loops = structure.loops;
    std::size_t next_loop = 0;
    known_zeros known;
    bool in_stretch = false;
    for (std::size_t pc = range.first; pc < range.end; ++pc) {
        const op& o = code[pc];
        if (next_loop < loops.size() && head_of(code, loops[next_loop]) == pc) {
            // Known on every turn: before the loop, and after each turn.
            // Of loops that share a head the outermost comes first, and
            // holds the others, so it is no single block.
            const loop_info& loop = loops[next_loop];
            while (next_loop < loops.size() && head_of(code, loops[next_loop]) == pc)
                ++next_loop;
            known_zeros after_turn = known;
            if (loop.single_block && code[loop.end].off == 0) {
                for (std::size_t i = pc + 1; i < loop.end; ++i)
                    apply(after_turn, code[i]);
            } else {
                after_turn.bits = 0;
            }
            known.bits &= after_turn.bits;
        }
        const bool arithmetic = o.code == opcode::add || o.code == opcode::set || o.code == opcode::multiply;
        if (arithmetic && !in_stretch && known.bits != 0)
            out.at.push_back({static_cast<std::uint32_t>(pc), known.bits});
        // A multiply's terms belong to its stretch.
        in_stretch = arithmetic || (o.code == opcode::term && in_stretch);
        apply(known, o);
    }
    return out;
}
