#include "interpreter/loops.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <optional>

#include "interpreter/tape.h"
#include "interpreter/zero_tests.h"

namespace {

// While the walk is inside a loop, its loop_info holds what the walk has
// gathered so far, so that an open loop costs the walk only its index and
// where it began: a deep nest has tens of thousands of them open at once.
//   end           its head, until its `]` gives its end
//   lo, hi        the cells used so far, as offsets from p at its head
//   balanced      no scan, no unbalanced loop and no cell out of reach in
//                 it so far
//   single_block  no operation in it so far ends a block, and no loop in it
// The displacement at its head is kept in `base`, beside the index. The
// loop's own `]` turns them into what loops.h says they are.
struct open_loop {
    std::uint32_t index; // into loop_structure::loops
    std::int32_t base;
};

// How far from p at a loop's head its cells may be for it to count as
// balanced: further than the tape is long, no p passes the check.
constexpr std::int64_t reach = tape_size - 1;

void begin(loop_info& info, std::uint32_t head)
{
    info.end = head;
    info.lo = INT16_MAX;
    info.hi = INT16_MIN;
    info.balanced = true;
    info.single_block = true;
}

// Adds the cells lo .. hi, as offsets from p at the loop's head.
void widen(loop_info& info, std::int64_t lo, std::int64_t hi)
{
    if (lo < -reach || hi > reach) {
        info.balanced = false;
        return;
    }
    info.lo = static_cast<std::int16_t>(std::min<std::int64_t>(info.lo, lo));
    info.hi = static_cast<std::int16_t>(std::max<std::int64_t>(info.hi, hi));
}

void finish(loop_info& info, const program& code, std::uint32_t end, std::int32_t base, std::int32_t displacement)
{
    const std::uint32_t head = info.end;
    info.end = end;
    info.balanced = info.balanced && displacement == base;
    info.single_block = info.single_block && code[head].code == opcode::block;
    if (!info.balanced || info.lo > info.hi) {
        info.lo = 0;
        info.hi = -1;
    }
}

// Adds a finished loop to the open loop around it; `shift` is the distance
// from the outer loop's head to the inner one's.
void absorb(loop_info& into, const loop_info& inner, std::int64_t shift)
{
    if (inner.lo <= inner.hi)
        widen(into, shift + inner.lo, shift + inner.hi);
    into.balanced = into.balanced && inner.balanced;
    into.single_block = false;
    into.io = into.io || inner.io;
    into.calls = into.calls || inner.calls;
}

} // namespace

loop_structure find_loops(const program& code, op_range range, std::int32_t zero_test_steps)
{
    assert(code.size() < (std::size_t{1} << 28));
    // How many loops begin at each head, found from their ends: one count
    // for each loop_end, at its target.
    std::vector<std::uint32_t> heads_at(range.end - range.first, 0);
    std::size_t count = 0;
    for (std::size_t pc = range.first; pc < range.end; ++pc) {
        if (code[pc].code == opcode::loop_end) {
            ++heads_at[static_cast<std::size_t>(code[pc].a) - range.first];
            ++count;
        }
    }

    loop_structure result;
    result.zero_test_steps = zero_test_steps;
    result.loops.reserve(count);
    std::vector<open_loop> open; // innermost last
    open.reserve(count); // as deep as there are loops at most; pages untouched cost nothing
    // Where p is, counting every move as if no loop turned: within a loop
    // that scans nothing, the offsets between its operations are fixed.
    std::int32_t displacement = 0;
    for (std::size_t pc = range.first; pc < range.end; ++pc) {
        for (std::uint32_t n = heads_at[pc - range.first]; n > 0; --n) {
            open.push_back({static_cast<std::uint32_t>(result.loops.size()), displacement});
            begin(result.loops.emplace_back(), static_cast<std::uint32_t>(pc));
        }
        const op& o = code[pc];
        loop_info* const in = open.empty() ? nullptr : &result.loops[open.back().index];
        switch (o.code) {
        case opcode::block:
            if (in != nullptr) {
                const std::int64_t shift = std::int64_t{displacement} - open.back().base;
                if (in->balanced)
                    widen(*in, shift + o.off, shift + o.a);
                in->single_block = in->single_block && pc == in->end;
            }
            break;
        case opcode::move:
            displacement += o.a;
            if (in != nullptr)
                in->single_block = false;
            break;
        case opcode::scan:
            ++result.scans;
            if (const zero_test test = find_zero_test(code, pc, range.end, zero_test_steps);
                test.length != 0 &&
                std::none_of(&heads_at[pc + 1 - range.first], &heads_at[pc + test.length - range.first],
                             [](std::uint32_t n) { return n != 0; })) {
                ++result.zero_tests;
                if (zero_test_steps >= 0) {
                    if (in != nullptr && in->balanced) {
                        const std::int64_t shift = std::int64_t{displacement} - open.back().base;
                        widen(*in, shift + zero_test_lowest(o.a, zero_test_steps, test.reach),
                              shift + zero_test_highest(o.a, zero_test_steps, test.reach));
                    }
                    if (in != nullptr)
                        in->single_block = false;
                    displacement += zero_test_return(o.a, zero_test_steps);
                    ++result.scans;
                    pc += test.length - 1;
                    break;
                }
            }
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
                absorb(result.loops[open.back().index], done, std::int64_t{base} - open.back().base);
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

std::optional<std::int64_t> next_zero_test_start(const program& code, const loop_structure& structure, std::size_t pc,
                                                 std::size_t end)
{
    constexpr std::size_t most_ops = 512;
    const auto head_within = [&](std::size_t first, std::size_t last) {
        const auto at = std::lower_bound(structure.loops.begin(), structure.loops.end(), first,
                                         [&](const loop_info& loop, std::size_t h) { return head_of(code, loop) < h; });
        return at != structure.loops.end() && head_of(code, *at) < last;
    };
    std::int64_t shift = 0;
    for (std::size_t i = pc; i < end && i < pc + most_ops; ++i) {
        const op& o = code[i];
        if (o.code == opcode::move)
            shift += o.a;
        else if (o.code == opcode::loop_end)
            shift += o.off;
        else if (o.code == opcode::scan) {
            const zero_test test = find_zero_test(code, i, end);
            if (test.length == 0 || head_within(i + 1, i + test.length))
                return std::nullopt;
            return shift;
        }
    }
    return std::nullopt;
}

std::vector<op_range> top_level_loops(const program& code)
{
    // From the end back, past each loop in one step: only the operations
    // outside every loop are read.
    std::vector<op_range> found;
    for (std::size_t pc = code.size(); pc-- > 0;) {
        if (code[pc].code == opcode::loop_end) {
            const std::size_t head = static_cast<std::size_t>(code[pc].a);
            found.push_back({head, pc + 1});
            pc = head;
        }
    }
    std::reverse(found.begin(), found.end());
    return found;
}
