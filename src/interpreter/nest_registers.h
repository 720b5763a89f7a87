#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "interpreter/loops.h"
#include "interpreter/ops.h"
#include "interpreter/sum_loops.h"

// Register allocation for a balanced loop nest: which of the cells that the
// nest uses live in registers from its entry to its exit. A balanced nest
// names every cell by a fixed offset from p at its head, so one assignment
// holds for every turn of every loop in it. A region (see regions.h) is
// allocated the same way.
struct nest_cell {
    std::int32_t offset; // from p at the nest's head
    std::uint32_t reg;   // 0 .. registers - 1
    // Some operation in the nest changes it, so it goes back to the tape
    // when the nest is left; a cell the nest only reads is already there.
    bool written;
    // Its value on entry is read, so it is loaded on entry. One that is
    // only added to until something sets it, with nothing between that may
    // hand the tape to other code (a call, a scan), is not: that value and
    // the adds are lost to the set, and the set is stored on exit. A set to
    // 0 counts as a read: native code leaves a cell known to be 0 as it is
    // (see zero_cells.h).
    bool loaded;
};

// Most cells a nest keeps in registers.
inline constexpr std::size_t max_nest_registers = 8;

struct nest_registers {
    std::array<nest_cell, max_nest_registers> held{};
    std::size_t count = 0; // held[0 .. count), at most `registers` of them

    std::span<const nest_cell> cells() const { return {held.data(), count}; }

    // The register that holds the cell at `offset`, or -1 when it stays in
    // memory. Nests use few cells: a short search beats a map.
    int reg_of(std::int32_t offset) const
    {
        for (const nest_cell& c : cells()) {
            if (c.offset == offset)
                return static_cast<int>(c.reg);
        }
        return -1;
    }
};

// What the allocation counts, kept by the caller from nest to nest: a
// program with tens of thousands of small nests then allocates no memory
// for each.
struct nest_counts {
    struct cell_use {
        std::uint64_t weight;
        bool written;
        enum : std::uint8_t { untouched, added_to, read, set_first } entry;
    };
    std::vector<cell_use> cells;
    std::vector<std::int32_t> order;
    // Of the last allocation: the weight of the uses of the cells it holds
    // in registers.
    std::uint64_t held_weight = 0;
};

// The most used cells of the balanced loop loops.loops[nest], weighted by
// how deep in it each use is, in at most `registers` registers
// (max_nest_registers at most).
nest_registers allocate_nest_registers(const program& code, const loop_structure& loops, std::size_t nest,
                                       std::size_t registers, nest_counts& counts);

// The same for a segment of a region (see regions.h): operations
// pc .. end - 1, where p is `shift` from where the region began and whose
// first loop is loops.loops[next_loop]. Offsets are from where the region
// began. The summed loops in it run once, so their cells weigh as those
// of the segment's blocks. (In a nest, weighing them as loops kept the
// counters of copy_nest and lcg_nest in registers, and did better.)
nest_registers allocate_segment_registers(const program& code, const loop_structure& loops, const summed_loops& summed,
                                          std::size_t next_loop, std::size_t pc, std::size_t end, std::int32_t shift,
                                          std::size_t registers, nest_counts& counts);
