#include "interpreter/nest_registers.h"

#include <algorithm>
#include <climits>

#include "interpreter/regions.h"
#include "interpreter/zero_tests.h"

namespace {

// A use in a loop nested d deep counts 32^d times one outside it, up to
// this: a loop that turns a hundred times inside a body of a hundred
// straight operations on other cells still gets its cells in registers.
// A summed loop is straight code, but a use in a linear one counts 4 times
// more: its turns are made one by one when they are few, as a toggle's.
// A change (an add, a set, a term or an idiom's own cell) counts twice: on
// the tape, each is a load and a store, and the next change of the cell
// waits for that store.
constexpr int max_weighted_depth = 6;

// The cells that operations first .. last use, where p is `shift` from
// where the stretch's cells lo .. hi are counted from, and
// loops.loops[next_loop] is the first loop to begin; loops that begin in
// the stretch end in it. The loops of `straight`, if given, count as
// straight code.
nest_registers allocate(const program& code, const loop_structure& loops, std::size_t next_loop, std::size_t first,
                        std::size_t last, std::int32_t shift, std::int32_t lo, std::int32_t hi, std::size_t registers,
                        const summed_loops* straight, nest_counts& counts)
{
    nest_registers result;
    registers = std::min(registers, max_nest_registers);
    counts.held_weight = 0;
    if (lo > hi || registers == 0)
        return result;
    // One count per cell in the range: the range is no wider than the moves
    // in the stretch, and stretches do not overlap.
    std::vector<nest_counts::cell_use>& cells = counts.cells;
    using cell_use = nest_counts::cell_use;
    cells.assign(static_cast<std::size_t>(hi - lo) + 1, {0, false, cell_use::untouched});
    int depth = 0;
    int few_turns = 0;
    const auto at = [&](std::int32_t off) -> cell_use& { return cells[static_cast<std::size_t>(shift + off - lo)]; };
    // Every loop's body runs at least once and a balanced loop uses the same
    // cells each turn, so the first use in the text is the first that runs,
    // on every turn of the loops around it too.
    const auto weigh = [&](std::int32_t off, bool change) -> cell_use& {
        cell_use& c = at(off);
        c.weight += std::uint64_t{1}
                    << (5 * std::min(depth, max_weighted_depth) + (few_turns > 0 ? 2 : 0) + (change ? 1 : 0));
        return c;
    };
    const auto use = [&](std::int32_t off, bool change = false) {
        cell_use& c = weigh(off, change);
        if (c.entry == cell_use::untouched || c.entry == cell_use::added_to)
            c.entry = cell_use::read;
    };
    // Past a call or a scan the tape may be read as it is, so a cell set only
    // after one has its value on entry loaded.
    bool handed_over = false;
    bool scans = false;
    for (std::size_t pc = first; pc <= last; ++pc) {
        for (; next_loop < loops.loops.size() && head_of(code, loops.loops[next_loop]) == pc; ++next_loop) {
            const summed_loop* summed = straight ? find_summed(*straight, loops.loops[next_loop].end) : nullptr;
            depth += summed ? 0 : 1;
            few_turns += summed && summed->linear ? 1 : 0;
        }
        const op& o = code[pc];
        switch (o.code) {
        case opcode::block:
            break;
        case opcode::output:
        case opcode::invalid:
            use(o.off);
            handed_over = true;
            break;
        case opcode::add:
        case opcode::set: {
            cell_use& c = weigh(o.off, true);
            c.written = true;
            if (c.entry == cell_use::untouched || c.entry == cell_use::added_to) {
                // A cell cleared first, or added to and then set, may be
                // known to be 0 already and left as it is (see zero_cells.h).
                if (o.code == opcode::add)
                    c.entry = cell_use::added_to;
                else if (handed_over || o.a == 0 || c.entry == cell_use::added_to)
                    c.entry = cell_use::read;
                else
                    c.entry = cell_use::set_first;
            }
            break;
        }
        case opcode::input:
            use(o.off);
            at(o.off).written = true;
            handed_over = true;
            break;
        case opcode::multiply:
        case opcode::counted:
        case opcode::term:
            use(o.off, true);
            at(o.off).written = true;
            break;
        case opcode::move:
            shift += o.a;
            break;
        case opcode::loop_end:
            shift += o.off;
            use(0);
            if (const summed_loop* summed = straight ? find_summed(*straight, pc) : nullptr) {
                few_turns -= summed->linear ? 1 : 0;
            } else {
                --depth;
            }
            break;
        case opcode::scan: {
            // A nest with a scan in it may leave to code made as it is at
            // any of its loops' heads (see assumed_exits), where the tape
            // must hold every cell.
            scans = true;
            // Only a zero test whose return is assumed (see zero_tests.h).
            const std::int32_t steps = loops.zero_test_steps;
            const zero_test test = steps < 0 ? zero_test{} : find_zero_test(code, pc, last + 1, steps);
            const bool loop_inside =
                next_loop < loops.loops.size() && head_of(code, loops.loops[next_loop]) < pc + test.length;
            if (test.length == 0 || loop_inside)
                break;
            // The cells that decide where it ends; then the block between
            // the scans, from each place the first may stop. The window's
            // last place is reached only when the others are not 0: it
            // weighs nothing, but is written like them.
            const auto mark = [&](const auto& self, std::size_t at_pc, const zero_test& t, std::int32_t from) -> void {
                const std::int32_t stride = code[at_pc].a;
                if (steps == 1)
                    use(from - stride);
                use(from);
                const std::int32_t window = zero_test_window(steps);
                for (std::int32_t k = 1; k <= window; ++k) {
                    const bool weighs = k < window;
                    const std::int32_t stop = from + k * stride;
                    if (weighs)
                        use(stop);
                    for_each_in_zero_test(
                        code, at_pc, t, steps, stop,
                        [&](std::size_t i, std::int32_t here) {
                            const op& c = code[i];
                            if (weighs && (c.off != 0 || here != stop))
                                use(here + c.off);
                            at(here + c.off).written = true;
                        },
                        [&](std::size_t i, const zero_test& inner, std::int32_t here) { self(self, i, inner, here); });
                }
            };
            mark(mark, pc, test, 0);
            shift += zero_test_return(o.a, steps);
            pc += test.length - 1;
            break;
        }
        case opcode::unmatched_end:
        case opcode::end:
            break; // never in a balanced loop or a region
        }
    }
    std::vector<std::int32_t>& order = counts.order;
    order.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].weight != 0)
            order.push_back(static_cast<std::int32_t>(i));
    }
    result.count = std::min(order.size(), registers);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(result.count), order.end(),
                      [&cells](std::int32_t x, std::int32_t y) { return cells[x].weight > cells[y].weight; });
    for (std::size_t i = 0; i < result.count; ++i) {
        const cell_use& c = cells[static_cast<std::size_t>(order[i])];
        result.held[i] = {order[i] + lo, static_cast<std::uint32_t>(i), c.written,
                          scans || c.entry != cell_use::set_first};
        counts.held_weight += c.weight;
    }
    return result;
}

} // namespace

nest_registers allocate_nest_registers(const program& code, const loop_structure& loops, std::size_t nest,
                                       std::size_t registers, nest_counts& counts)
{
    // The loops in the nest follow it, in the order of their heads.
    const loop_info& loop = loops.loops[nest];
    return allocate(code, loops, nest + 1, head_of(code, loop), loop.end, 0, loop.lo, loop.hi, registers, nullptr,
                    counts);
}

nest_registers allocate_segment_registers(const program& code, const loop_structure& loops, const summed_loops& summed,
                                          std::size_t next_loop, std::size_t pc, std::size_t end, std::int32_t shift,
                                          std::size_t registers, nest_counts& counts)
{
    // The segment's own cells, not the region's: a region as wide as the
    // tape may have thousands of segments.
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for_each_cell_used(code, pc, end, shift, [&](std::int64_t cell) {
        lo = std::min(lo, cell);
        hi = std::max(hi, cell);
        return true;
    });
    if (lo > hi)
        return {};
    return allocate(code, loops, next_loop, pc, end - 1, shift, static_cast<std::int32_t>(lo),
                    static_cast<std::int32_t>(hi), registers, &summed, counts);
}
