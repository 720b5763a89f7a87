#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/loops.h"
#include "interpreter/ops.h"
#include "interpreter/sum_loops.h"

// Regions: a pass for the native backend over code outside balanced loops.
//
// A region is a stretch of operations, from a `block` on, in which p moves
// only by amounts known at translation: blocks joined by moves and by whole
// balanced loops. It ends before the first operation that moves p by an
// amount known only when it runs (a scan, or the move that a scan makes
// with its first step), before the head or the end of a loop that is not
// balanced, and before anything that may stop the run (an invalid byte, a
// `]` with no `[`, the end). The typical one follows a zero test's scans:
// `>>>[-<<<<->>>>]<<<<[...]<<->>` is three blocks and a loop.
//
// Every operation in a region runs each time the region is entered, since
// a loop's body always runs at least once and a balanced loop uses the same
// cells every turn. So a region uses the lowest and the highest of its
// cells whenever it runs, and all the cells between are on the tape when
// those two are: one check on entry covers it all.
//
// Its cells live in registers as in a balanced nest, a segment at a time:
// a segment is a run of whole parts that use no more cells between them
// than there are registers (or one part that uses more), so that a chain
// of small loops keeps each loop's cells in registers, as if each were a
// nest of its own, and the blocks between them use the same registers.
struct region {
    std::size_t end = 0; // the first operation after it
    std::int32_t lo = 0; // its cells, from p at its first operation
    std::int32_t hi = -1;
    std::uint32_t parts = 0;    // blocks and balanced loops not in another loop of it
    std::uint64_t ops_read = 0; // operations and loops read to find it
};

// The region that begins with the `block` at `pc`, which is in no balanced
// loop, up to `limit` at most. `next_loop` is the first loop whose head is
// past `pc`. Its cells span fewer than tape_size cells: it ends before a
// part that would make them span more.
region find_region(const program& code, const loop_structure& structure, std::size_t next_loop, std::size_t pc,
                   std::size_t limit);

// Calls use(cell) for each cell that operations first .. end - 1 (no
// scan among them) use, `cell` an offset from p at `first` plus `shift`,
// following p through their moves and loop ends, until `use` returns
// false. Returns where p is then, in the same terms.
template <typename Use>
std::int64_t for_each_cell_used(const program& code, std::size_t first, std::size_t end, std::int64_t shift,
                                Use&& use)
{
    for (std::size_t i = first; i < end; ++i) {
        const op& o = code[i];
        switch (o.code) {
        case opcode::block:
            break;
        case opcode::move:
            shift += o.a;
            break;
        case opcode::loop_end:
            shift += o.off;
            if (!use(shift))
                return shift;
            break;
        default:
            if (!use(shift + o.off))
                return shift;
            break;
        }
    }
    return shift;
}

// Where the segment of a region that begins with the part at `pc` ends
// (the region ending at `end`), for `registers` registers; `next_loop` is
// the first loop whose head is at `pc` or after. Adds the operations it
// reads to `ops_read`.
std::size_t find_segment(const program& code, const loop_structure& structure, const summed_loops& summed,
                         std::size_t next_loop, std::size_t pc, std::size_t end, std::size_t registers,
                         std::uint64_t& ops_read);
