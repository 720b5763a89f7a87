#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Cells known to hold 0 where each stretch of arithmetic begins: a pass for
// the native backend, which folds such cells out of the affine runs
// (affine_runs.h) that read them. The temporary of a copy is 0 again after
// the copy, so the next copy through it need neither add it nor clear it.
//
// A cell is known to be 0 after a `set` of 0, a `multiply` or `counted` on
// it, a loop's end, on the cell tested there, and a scan, on the cell it
// stops at; it stays so until an operation writes it. At a loop's head, a
// cell known to be 0 before the loop stays known only when the loop is
// one balanced block that leaves it 0 or does not write it, and no other
// loop has its head there: it is then 0 at the head of every turn. (The
// loop's own cell is one only when the loop turns once.) At other loops'
// heads nothing is known.

// Only cells this far from p and up to 63 further are followed.
inline constexpr std::int32_t zero_window_low = -32;

struct zero_cells_at {
    std::uint32_t pc; // the first operation of a stretch of add, set and multiply
    // Bit i: cell zero_window_low + i from p there.
    std::uint64_t cells = 0;

    bool zero(std::int32_t off) const
    {
        return off >= zero_window_low && off < zero_window_low + 64 && (cells >> (off - zero_window_low) & 1) != 0;
    }
};

struct zero_cells {
    std::vector<zero_cells_at> at; // by pc, only where some cell is known
};

zero_cells find_zero_cells(const program& code, const loop_structure& structure, op_range range);
