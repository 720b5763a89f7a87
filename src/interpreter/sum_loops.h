#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/affine_runs.h"
#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Loops whose turns after the first change their cells by polynomials in
// the number of turns: a pass over the affine runs (affine_runs.h) for the
// native backend.
//
// A balanced loop whose body is one affine run sets some cells to
// constants; from the second turn on those are constants. A cell that then
// keeps its own value and adds a constant and cells that no longer change,
// as `p += i` in `[->>+<+<]>[-<+>]` (the temporary is 0 after the first
// turn), gains the same amount every turn; a cell that adds such a cell
// gains an amount that grows by a fixed amount every turn; and so on. After
// m more turns a cell x has gained sum over k of C(m, k) x (its k-th
// difference), each difference an affine sum of the cells' values after the
// first turn. The loop runs its body once, finds m from the counter and
// adds the rest at once.
//
// A cell that scales its own value, x = a x + g with a != 1 and g made of
// constants and cells that no longer change (`[>[->+++++<]>[-<+>]<+<-]`, a
// byte LCG), is a 1 x 1 affine map applied m times: a^m x + (1 + a + ...
// + a^(m-1)) g, so long as no other cell of the loop adds it.
inline constexpr std::uint32_t max_sum_degree = 8;

// C(m, degree) x (constant + sum of factor * source), sources read after the
// first turn.
struct summed_term {
    std::uint32_t degree; // 1 .. max_sum_degree
    std::uint8_t constant;
    std::uint32_t first_source, sources; // into summed_loops::sources
};

struct summed_cell {
    std::int32_t off;
    std::uint32_t first_term, terms; // into summed_loops::terms
    // 1 for a sum; else a, the cell's one term being g, of degree 1.
    std::uint8_t scale = 1;
};

struct summed_loop {
    std::uint32_t run;  // the index of its body's run in affine_runs::runs
    std::uint32_t end;  // its loop_end
    std::uint8_t step;  // added to the counter, the cell at offset 0, per turn; never 0
    // Into summed_loops::cells, those of the highest degree first: a cell
    // reads only cells of lower degrees, as the first turn left them.
    std::uint32_t first_cell, cells;
    std::uint32_t degree; // the highest
};

struct summed_loops {
    std::vector<summed_loop> loops; // in program order
    std::vector<summed_cell> cells;
    std::vector<summed_term> terms;
    std::vector<affine_source> sources;
};

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs);

// Whether the loop whose loop_end is at `end` is one of `summed`'s, which
// run as straight code, however many turns they take.
bool is_summed(const summed_loops& summed, std::size_t end);
