#include "interpreter/loops.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace {

// A loop not closed yet, while the walk is inside it.
struct open_loop {
    std::uint32_t index;    // into loops
    // Displacements fit in 32 bits as the operations' offsets do. Kept
    // small: a deep nest has one of these per level.
    std::int32_t base;      // the displacement at its head
    std::int32_t lo, hi;    // cells used, as displacements
    std::uint32_t breaks;   // operations in it that end a block
    bool unbalanced = false;
    bool nested = false;
    bool io = false;
    bool calls = false;
};

void absorb(open_loop& into, const open_loop& inner, bool inner_balanced)
{
    into.lo = std::min(into.lo, inner.lo);
    into.hi = std::max(into.hi, inner.hi);
    into.unbalanced = into.unbalanced || !inner_balanced;
    into.nested = true;
    into.io = into.io || inner.io;
    into.calls = into.calls || inner.calls;
    ++into.breaks;
}

} // namespace

loop_structure find_loops(const program& code)
{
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
    std::vector<open_loop> open;
    open.reserve(count); // as deep as there are loops at most; pages untouched cost nothing
    // Where p is, counting every move as if no loop turned: within a loop
    // that scans nothing, the offsets between its operations are fixed.
    std::int32_t displacement = 0;
    for (std::size_t pc = 0; pc < code.size(); ++pc) {
        for (std::uint32_t n = heads_at[pc]; n > 0; --n) {
            loop_info info;
            info.head = static_cast<std::uint32_t>(pc);
            info.parent = open.empty() ? no_loop : open.back().index;
            open.push_back({static_cast<std::uint32_t>(result.loops.size()), displacement, INT32_MAX,
                            INT32_MIN, 0});
            result.loops.push_back(info);
        }
        const op& o = code[pc];
        open_loop* const in = open.empty() ? nullptr : &open.back();
        switch (o.code) {
        case opcode::block:
            if (in != nullptr) {
                in->lo = std::min(in->lo, displacement + o.off);
                in->hi = std::max(in->hi, displacement + o.a);
                in->breaks += pc != result.loops[in->index].head;
            }
            break;
        case opcode::move:
            displacement += o.a;
            if (in != nullptr)
                ++in->breaks;
            break;
        case opcode::scan:
            if (in != nullptr) {
                in->unbalanced = true;
                in->calls = true;
                ++in->breaks;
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
            const open_loop done = open.back();
            open.pop_back();
            loop_info& info = result.loops[done.index];
            info.end = static_cast<std::uint32_t>(pc);
            info.stride = static_cast<std::int32_t>(displacement - done.base);
            info.balanced = !done.unbalanced && displacement == done.base;
            info.single_block = done.breaks == 0 && !done.nested && code[info.head].code == opcode::block;
            info.io = done.io;
            info.calls = done.calls;
            if (info.balanced && done.lo <= done.hi) {
                info.lo = static_cast<std::int32_t>(done.lo - done.base);
                info.hi = static_cast<std::int32_t>(done.hi - done.base);
            }
            if (!open.empty())
                absorb(open.back(), done, info.balanced);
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
