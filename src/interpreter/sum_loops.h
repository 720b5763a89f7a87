#pragma once

#include <array>
#include <cstddef>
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
// Cells that are no polynomials, up to max_linear_cells of them, as one
// that scales its own value (x = 5 x + 1, a byte LCG, in
// `[>[->+++++<]>[-<+>]<+<-]`) or two that add each other (a, b = b, a + b),
// are an affine map x = A x + g applied m times, g made of constants and
// cells that no longer change: A^m x + (1 + A + ... + A^(m-1)) g. Both
// factors come from a table of every m < 256, made for A.
inline constexpr std::uint32_t max_sum_degree = 8;
inline constexpr std::uint32_t max_linear_cells = 16;
// The tables of one run of native code take at most this much.
inline constexpr std::size_t max_linear_table_bytes = 128 * 1024;

// The table of A's powers for A of `cells` x `cells`: for each m < 256,
// A^m then 1 + A + ... + A^(m-1), row by row.
inline constexpr std::size_t linear_table_bytes(std::uint32_t cells)
{
    return 256 * 2 * cells * cells;
}

// C(m, degree) x (constant + sum of factor * source), sources read after the
// first turn.
struct summed_term {
    std::uint32_t degree; // 1 .. max_sum_degree
    std::uint8_t constant;
    std::uint32_t first_source, sources; // into summed_loops::sources
};

// In a loop summed as a polynomial, what the cell gains; in a linear one,
// g, as one term of degree 1, or none for g = 0.
struct summed_cell {
    std::int32_t off;
    std::uint32_t first_term, terms; // into summed_loops::terms
};

using linear_factors = std::array<std::uint8_t, max_linear_cells * max_linear_cells>;

struct summed_loop {
    std::uint32_t run;  // the index of its body's run in affine_runs::runs
    std::uint32_t end;  // its loop_end
    std::uint8_t step;  // added to the counter, the cell at offset 0, per turn; never 0
    // Into summed_loops::cells, those of the highest degree first: a cell
    // reads only cells of lower degrees, as the first turn left them.
    std::uint32_t first_cell, cells;
    std::uint32_t degree; // the highest
    // For a linear loop, its cells' A, row i for cells[first_cell + i]:
    // factors[i * cells + j] of cell j's value in cell i's next.
    bool linear = false;
    linear_factors factors{};
    // For a linear loop, its body as it runs from the second turn on, the
    // index of its run in summed_loops::later: the cells the first turn set
    // to constants still hold them, so they are left out, and where others
    // read them, their constants are added in.
    std::uint32_t later_run = 0;
};

// An add right before a summed loop's head, past a move at most, to a cell
// that the loop's first turn changes: the flag's +1 in `+[-...]`, where the
// turn's -1 takes it back. No other loop begins at that head, and a summed
// loop does not jump back to it, so the add can be made as part of the
// first turn, whose run is then made from the cells as they were before it.
struct entry_add {
    std::uint32_t add;  // the add's pc
    std::uint32_t head; // the loop's head
    std::uint32_t run;  // into summed_loops::entered: the first turn with the add made in it
    // When the add is the last operation of a run: into summed_loops::entered,
    // that run without it; else no_run.
    std::uint32_t before = no_run;
    static constexpr std::uint32_t no_run = UINT32_MAX;
};

struct summed_loops {
    std::vector<summed_loop> loops; // in program order
    std::vector<summed_cell> cells;
    std::vector<summed_term> terms;
    std::vector<affine_source> sources;
    affine_runs later;
    std::vector<entry_add> entry_adds; // in program order
    affine_runs entered;
};

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs);

// The entry_add made at `pc`, if there is one.
const entry_add* find_entry_add(const summed_loops& summed, std::size_t pc);

// Whether the loop whose loop_end is at `end` is one of `summed`'s, which
// run as straight code, however many turns they take.
bool is_summed(const summed_loops& summed, std::size_t end);
// The same loop, or none.
const summed_loop* find_summed(const summed_loops& summed, std::size_t end);

// The table of linear_table_bytes(cells) bytes for A = factors, laid out
// as summed_loop::factors is.
std::vector<std::uint8_t> linear_table(std::uint32_t cells, const linear_factors& factors);
