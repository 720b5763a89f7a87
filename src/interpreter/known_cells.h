#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Cells known to be on the tape when an operation is reached in native
// code, whichever way it is reached: a block's cells are all on the tape once
// it has begun (when one is not, checked mode takes over and runs the rest),
// and after a `loop_end` or a `scan` p is at the cell just read. The native
// backend can skip checking these cells again.
struct known_cells {
    // Offsets from p; none when lo > hi.
    std::int32_t lo = 0;
    std::int32_t hi = -1;

    bool contain(std::int32_t from, std::int32_t to) const { return lo <= from && to <= hi; }
};

// For the operation at `pc`, from what was just before it: right after a
// `loop_end` or a `scan`, whether reached by falling through or by a jump
// back to a loop's head, p is at the cell that operation has just read.
known_cells known_on_arrival(const program& code, std::size_t pc);

// For a `scan` at `pc`: what the block before it leaves known, moved by the
// `move` that ended that block if one did; when a scan is what came before
// that block, or before the move, and the cell it started from was known,
// also the cell one stride back from where that scan stopped, which lies
// between there and where it started. Reads back
// over that block and the one before it only, so that asking for every scan
// reads each operation twice at most.
known_cells known_before_scan(const program& code, const loop_structure& structure, std::size_t pc);
