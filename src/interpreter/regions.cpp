#include "interpreter/regions.h"

#include <algorithm>
#include <array>
#include <climits>

#include "interpreter/tape.h"

region find_region(const program& code, const loop_structure& structure, std::size_t next_loop, std::size_t pc,
                   std::size_t limit)
{
    const std::vector<loop_info>& loops = structure.loops;
    region r;
    std::int64_t shift = 0; // of p from where the region began
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    // Takes in the cells from .. to past `shift`, unless they would make
    // the region span the whole tape.
    const auto widen = [&](std::int32_t from, std::int32_t to) {
        if (from > to)
            return true;
        const std::int64_t new_lo = std::min(lo, shift + from);
        const std::int64_t new_hi = std::max(hi, shift + to);
        if (new_hi - new_lo >= tape_size)
            return false;
        lo = new_lo;
        hi = new_hi;
        return true;
    };
    std::size_t at = pc;
    for (; at < limit; ++r.ops_read) {
        if (next_loop < loops.size() && head_of(code, loops[next_loop]) == at) {
            const loop_info& loop = loops[next_loop];
            if (!loop.balanced || !widen(loop.lo, loop.hi))
                break;
            ++r.parts;
            at = loop.end + 1;
            // Past the loops in it, which follow it.
            for (++next_loop; next_loop < loops.size() && head_of(code, loops[next_loop]) < at; ++next_loop)
                ++r.ops_read;
            continue;
        }
        const op& o = code[at];
        bool ends = false;
        switch (o.code) {
        case opcode::block:
            ends = !widen(o.off, o.a);
            r.parts += ends ? 0 : 1;
            break;
        case opcode::add:
        case opcode::set:
        case opcode::output:
        case opcode::input:
        case opcode::multiply:
        case opcode::counted:
        case opcode::term:
            break;
        case opcode::move:
            // Made with the scan's first step, a move before a scan stays out.
            ends = code[at + 1].code == opcode::scan;
            if (!ends)
                shift += o.a;
            break;
        case opcode::loop_end: // of a loop around the region
        case opcode::scan:
        case opcode::invalid:
        case opcode::unmatched_end:
        case opcode::end:
            ends = true;
            break;
        }
        if (ends)
            break;
        ++at;
    }
    r.end = at;
    if (lo <= hi) {
        r.lo = static_cast<std::int32_t>(lo);
        r.hi = static_cast<std::int32_t>(hi);
    }
    return r;
}

std::size_t find_segment(const program& code, const loop_structure& structure, const summed_loops& summed,
                         std::size_t next_loop, std::size_t pc, std::size_t end, std::size_t registers,
                         std::uint64_t& ops_read)
{
    const std::vector<loop_info>& loops = structure.loops;
    constexpr std::size_t most = 16;
    registers = std::min(registers, most);
    std::array<std::int64_t, most> cells{}; // the different cells used, from p at `pc`
    std::size_t count = 0;
    std::int64_t shift = 0;
    const auto head_at = [&](std::size_t at) {
        return next_loop < loops.size() && head_of(code, loops[next_loop]) == at;
    };
    for (std::size_t at = pc; at < end;) {
        // The part that begins here: a loop, or a block up to the next part.
        std::size_t part_end = at + 1;
        // Only the cells of loops that turn count: blocks and summed loops
        // run once, and do as well with a cell in memory.
        const bool loop_part = head_at(at) && !is_summed(summed, loops[next_loop].end);
        if (head_at(at)) {
            part_end = loops[next_loop].end + 1;
            for (++next_loop; next_loop < loops.size() && head_of(code, loops[next_loop]) < part_end; ++next_loop)
                ;
        } else {
            while (part_end < end && code[part_end].code != opcode::block && !head_at(part_end))
                ++part_end;
        }
        const std::size_t count_before = count;
        bool too_many = false;
        ops_read += part_end - at;
        shift = for_each_cell_used(code, at, part_end, shift, [&](std::int64_t cell) {
            if (!loop_part || std::find(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count), cell) !=
                                  cells.begin() + static_cast<std::ptrdiff_t>(count))
                return true;
            too_many = count == registers;
            if (!too_many)
                cells[count++] = cell;
            return !too_many;
        });
        if (too_many)
            return count_before == 0 ? part_end : at;
        at = part_end;
    }
    return end;
}
