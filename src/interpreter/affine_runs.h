#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/ops.h"
#include "interpreter/zero_cells.h"

// Runs of cell arithmetic folded into their net effect: a pass after
// translation for the native backend.
//
// Within a block, adds, sets and multiply loops (`[->+++<]`) are affine in
// the cells' values on entry to the run, mod 256: after
// `[->+++++<]>[-<+>]<+`, cell 0 holds 5 * c0 + c1 + 1 and cell 1 holds 0,
// however the text reached it. Computing each changed cell once from those
// values shortens the chain of operations that each depends on the last, and
// a multiply into a cell known to be 0 costs no more than a copy.
struct affine_source {
    std::int32_t off;    // a cell's value on entry to the run
    std::uint8_t factor; // never 0
};

// A changed cell's value after the run: constant + sum of factor * source.
struct affine_cell {
    std::int32_t off;
    std::uint8_t constant;
    std::uint32_t first_source; // into affine_runs::sources
    std::uint32_t sources;
};

struct affine_run {
    std::uint32_t begin, end; // operations [begin, end) of one block
    // The changed cells in an order that writes none of them while a later
    // one still reads its value on entry, except for those in `saved`.
    std::uint32_t first_cell, cells; // into affine_runs::cells
    // Cells whose value on entry is copied aside before any write, because
    // the order cannot avoid overwriting them while still needed.
    std::uint32_t first_saved, saved; // into affine_runs::saved_offsets
};

struct affine_runs {
    std::vector<affine_run> runs; // in program order, never overlapping
    std::vector<affine_cell> cells;
    std::vector<affine_source> sources;
    std::vector<std::int32_t> saved_offsets;
};

// The limits that keep every run's code short and within the registers that
// an emitter has to spare. A cell may sum a 3 x 3 neighbourhood copied in
// through a temporary, with its own value and some to spare.
inline constexpr std::uint32_t max_run_cells = 24;
inline constexpr std::uint32_t max_cell_sources = 12;
inline constexpr std::uint32_t max_saved = 2;

// Only runs with a multiply in them: without one, translation has already
// folded the adds and sets. Operations marked in `dropped` are left out, as
// if they were not there. A cell that `zeros` knows to be 0 where a run
// begins is 0 in its sums there, and a cell it leaves 0 is not changed.
affine_runs find_affine_runs(const program& code, const std::vector<bool>& dropped, op_range range,
                             const zero_cells* zeros = nullptr);
