#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/affine_runs.h"
#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Loops whose turns after the first all add the same amounts: a pass over
// the affine runs (affine_runs.h) for the native backend.
//
// A balanced loop whose body is one affine run sets some cells to
// constants; from the second turn on those are constants, and a cell that
// then only adds constants and cells that no longer change, as `p += i` in
// `[->>+<+<]>[-<+>]` (the temporary is 0 after the first turn), gains the
// same amount in every turn. After the first turn, the rest of the loop's
// turns are then m = (number of turns) - 1 additions of that amount, known
// from the counter's value: the loop runs its body once and adds m times
// each amount.
// What a cell gains in the m turns after the first: m x (constant + sum of
// factor * source) + m(m-1)/2 x (the same of its quadratic part). A cell
// that adds a cell which itself gains the same amount every turn, as `b +=
// 2a` with `a -= 2`, gains a growing amount: its quadratic part is what
// that amount grows by per turn.
struct summed_cell {
    std::int32_t off;
    std::uint8_t constant;
    std::uint32_t first_source; // into summed_loops::sources, read after the first turn
    std::uint32_t sources;
    std::uint8_t quadratic_constant;
    std::uint32_t first_quadratic_source;
    std::uint32_t quadratic_sources;
};

struct summed_loop {
    std::uint32_t run;  // the index of its body's run in affine_runs::runs
    std::uint32_t end;  // its loop_end
    std::uint8_t step;  // added to the counter, the cell at offset 0, per turn; never 0
    // Into summed_loops::cells: those with a quadratic part first, since
    // they read the others' values as the first turn left them.
    std::uint32_t first_cell, cells;
    bool quadratic;
};

struct summed_loops {
    std::vector<summed_loop> loops; // in program order
    std::vector<summed_cell> cells;
    std::vector<affine_source> sources;
};

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs);
