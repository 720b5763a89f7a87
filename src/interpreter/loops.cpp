#include "interpreter/loops.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>

namespace {

// While the walk is inside a loop, its loop_info holds what the walk has
// gathered so far, so that an open loop costs the walk only its index and
// where it began: a deep nest has tens of thousands of them open at once.
//   lo, hi        the cells used so far, as displacements
//   balanced      no scan and no unbalanced loop in it so far
//   single_block  no operation in it so far ends a block, and no loop in it
// The displacement at its head is kept in `base`, beside the index. The
// loop's own `]` turns them into what loops.h says they are.
struct open_loop {
    std::uint32_t index; // into loop_structure::loops
    std::int32_t base;
};

void begin(loop_info& info, std::uint32_t head)
{
    info.head = head;
    info.lo = INT32_MAX;
    info.hi = INT32_MIN;
    info.balanced = true;
    info.single_block = true;
}

void finish(loop_info& info, const program& code, std::uint32_t end, std::int32_t base, std::int32_t displacement)
{
    info.end = end;
    info.balanced = info.balanced && displacement == base;
    info.single_block = info.single_block && code[info.head].code == opcode::block;
    if (info.balanced && info.lo <= info.hi) {
        info.lo -= base;
        info.hi -= base;
    } else {
        info.lo = 0;
        info.hi = -1;
    }
}

// Adds a finished loop to the open loop around it. `inner`'s range is
// offsets from its head; `inner_base` is the displacement there.
void absorb(loop_info& into, const loop_info& inner, std::int32_t inner_base)
{
    if (inner.lo <= inner.hi) {
        into.lo = std::min(into.lo, inner_base + inner.lo);
        into.hi = std::max(into.hi, inner_base + inner.hi);
    }
    into.balanced = into.balanced && inner.balanced;
    into.single_block = false;
    into.io = into.io || inner.io;
    into.calls = into.calls || inner.calls;
}

} // namespace

loop_structure find_loops(const program& code)
{
    assert(code.size() < (std::size_t{1} << 28));
    // How many loops begin at each head, found from their ends: one count
    // for each loop_end, at its target.
    std::vector<std::uint32_t> heads_at(code.size(), 0);
    std::size_t count = 0;
    for (const op& o : code) {
        if (o.code == opcode::loop_end) {
            ++heads_at[static_cast<std::size_t>(o.a)];
            ++count;
        }
    }

    loop_structure result;
    result.loops.reserve(count);
    std::vector<open_loop> open; // innermost last
    open.reserve(count); // as deep as there are loops at most; pages untouched cost nothing
    // Where p is, counting every move as if no loop turned: within a loop
    // that scans nothing, the offsets between its operations are fixed.
    std::int32_t displacement = 0;
    for (std::size_t pc = 0; pc < code.size(); ++pc) {
        for (std::uint32_t n = heads_at[pc]; n > 0; --n) {
            open.push_back({static_cast<std::uint32_t>(result.loops.size()), displacement});
            begin(result.loops.emplace_back(), static_cast<std::uint32_t>(pc));
        }
        const op& o = code[pc];
        loop_info* const in = open.empty() ? nullptr : &result.loops[open.back().index];
        switch (o.code) {
        case opcode::block:
            if (in != nullptr) {
                in->lo = std::min(in->lo, displacement + o.off);
                in->hi = std::max(in->hi, displacement + o.a);
                in->single_block = in->single_block && pc == in->head;
            }
            break;
        case opcode::move:
            displacement += o.a;
            if (in != nullptr)
                in->single_block = false;
            break;
        case opcode::scan:
            if (in != nullptr) {
                in->balanced = false;
                in->calls = true;
                in->single_block = false;
            }
            break;
        case opcode::input:
        case opcode::output:
        case opcode::invalid:
        case opcode::unmatched_end:
            if (in != nullptr)
                in->io = true;
            break;
        case opcode::loop_end: {
            displacement += o.off;
            loop_info& done = *in;
            const std::int32_t base = open.back().base;
            open.pop_back();
            finish(done, code, static_cast<std::uint32_t>(pc), base, displacement);
            if (!open.empty())
                absorb(result.loops[open.back().index], done, base);
            break;
        }
        case opcode::add:
        case opcode::set:
        case opcode::multiply:
        case opcode::counted:
        case opcode::term:
        case opcode::end:
            break;
        }
    }
    return result;
}
