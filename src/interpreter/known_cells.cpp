#include "interpreter/known_cells.h"

#include <algorithm>

namespace {

// The cells known on the tape right after a `block`, `loop_end` or `scan`,
// from p there.
void known_after(const program& code, std::size_t pc, known_cells& known)
{
    if (code[pc].code == opcode::block)
        known = {code[pc].off, code[pc].a};
    else
        known = {0, 0};
}

bool is_head(const loop_structure& structure, std::size_t pc)
{
    const auto at = std::lower_bound(structure.loops.begin(), structure.loops.end(), pc,
                                     [](const loop_info& loop, std::size_t head) { return loop.head < head; });
    return at != structure.loops.end() && at->head == pc;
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
    // A `move` before the scan ends the block, or the scan does. A loop that
    // jumps back to either comes with only the cell its `loop_end` read, and
    // nothing the block before knew.
    std::size_t at = pc;
    std::int32_t moved = 0;
    if (is_head(structure, at))
        return {};
    if (at > 0 && code[at - 1].code == opcode::move) {
        if (is_head(structure, at - 1))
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
            known_cells known;
            known_after(code, at, known);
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
