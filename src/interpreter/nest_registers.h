#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Register allocation for a balanced loop nest: which of the cells that the
// nest uses live in registers from its entry to its exit. A balanced nest
// names every cell by a fixed offset from p at its head, so one assignment
// holds for every turn of every loop in it.
struct nest_cell {
    std::int32_t offset; // from p at the nest's head
    std::uint32_t reg;   // 0 .. registers - 1
    // Some operation in the nest changes it, so it goes back to the tape
    // when the nest is left; a cell the nest only reads is already there.
    bool written;
};

struct nest_registers {
    std::vector<nest_cell> cells; // at most `registers` of them

    // The register that holds the cell at `offset`, or -1 when it stays in
    // memory. Nests use few cells: a short search beats a map.
    int reg_of(std::int32_t offset) const
    {
        for (const nest_cell& c : cells) {
            if (c.offset == offset)
                return static_cast<int>(c.reg);
        }
        return -1;
    }
};

// The most used cells of the balanced loop loops.loops[nest], weighted by
// how deep in it each use is, in at most `registers` registers.
nest_registers allocate_nest_registers(const program& code, const loop_structure& loops, std::size_t nest,
                                       std::size_t registers);
