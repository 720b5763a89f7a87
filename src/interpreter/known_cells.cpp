#include "interpreter/known_cells.h"

#include <algorithm>

namespace {

bool is_head(const program& code, const loop_structure& structure, std::size_t pc)
{
    const auto at = std::lower_bound(
        structure.loops.begin(), structure.loops.end(), pc,
        [&code](const loop_info& loop, std::size_t head) { return head_of(code, loop) < head; });
    return at != structure.loops.end() && head_of(code, *at) == pc;
}

// The smallest range holding both, when they overlap or touch; else `into`.
void join(known_cells& into, const known_cells& more)
{
    if (into.lo > into.hi)
        into = more;
    else if (more.lo <= into.hi + 1 && into.lo <= more.hi + 1)
        into = {std::min(into.lo, more.lo), std::max(into.hi, more.hi)};
}

known_cells before_scan(const program& code, const loop_structure& structure, std::size_t pc, bool look_further);

// Right after the scan at `pc`, p is at the cell it stopped on. When the
// cell it started from was on the tape too, so is every cell between the
// two, the one a stride back included (with `look_further`).
known_cells after_scan(const program& code, const loop_structure& structure, std::size_t pc, bool look_further)
{
    const std::int32_t stride = code[pc].a;
    if (look_further && before_scan(code, structure, pc, false).contain(0, 0))
        return stride > 0 ? known_cells{-stride, 0} : known_cells{0, -stride};
    return {0, 0};
}

// The cells known on the tape right after a `block`, `loop_end` or `scan`,
// from p there. A block that only a scan just before leads to (it is no
// loop's head) also has what that scan leaves known.
known_cells known_after(const program& code, const loop_structure& structure, std::size_t pc, bool look_further)
{
    if (code[pc].code == opcode::scan)
        return after_scan(code, structure, pc, look_further);
    if (code[pc].code != opcode::block)
        return {0, 0};
    known_cells known{code[pc].off, code[pc].a};
    if (pc > 0 && code[pc - 1].code == opcode::scan && !is_head(code, structure, pc))
        join(known, after_scan(code, structure, pc - 1, look_further));
    return known;
}

known_cells before_scan(const program& code, const loop_structure& structure, std::size_t pc, bool look_further)
{
    // A `move` before the scan ends the block, or the scan does. A loop that
    // jumps back to either comes with only the cell its `loop_end` read, and
    // nothing the block before knew.
    std::size_t at = pc;
    std::int32_t moved = 0;
    if (is_head(code, structure, at))
        return {};
    if (at > 0 && code[at - 1].code == opcode::move) {
        if (is_head(code, structure, at - 1))
            return {};
        moved = code[at - 1].a;
        --at;
    }
    // Back over the block's own operations to where it began: none of them
    // is a loop's head, which is always a block, a move or a scan.
    while (at-- > 0) {
        switch (code[at].code) {
        case opcode::add:
        case opcode::set:
        case opcode::output:
        case opcode::input:
        case opcode::multiply:
        case opcode::counted:
        case opcode::term:
        case opcode::invalid:
        case opcode::unmatched_end:
            continue;
        case opcode::block:
        case opcode::loop_end:
        case opcode::scan: {
            known_cells known = known_after(code, structure, at, look_further);
            // Offsets from p before the move are `moved` less from p after it.
            known.lo -= moved;
            known.hi -= moved;
            return known;
        }
        case opcode::move:
        case opcode::end:
            return {};
        }
    }
    return {};
}

} // namespace

known_cells known_on_arrival(const program& code, std::size_t pc)
{
    if (pc == 0)
        return {};
    const opcode before = code[pc - 1].code;
    if (before == opcode::loop_end || before == opcode::scan)
        return {0, 0};
    return {};
}

known_cells known_before_scan(const program& code, const loop_structure& structure, std::size_t pc)
{
    return before_scan(code, structure, pc, true);
}
