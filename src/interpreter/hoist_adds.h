#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/loops.h"
#include "interpreter/ops.h"

// Cells that a balanced loop only adds constants to: a pass for the native
// backend, which runs balanced loops after one check on entry, with no way
// out but their end, the end of the run or an error.
//
// When nothing in a balanced loop with no loop inside it (idioms aside)
// reads a cell, and the loop only adds constants to it, the cell
// ends the loop having gained (number of turns) x (its adds per turn). The
// number of turns is known on entry from the counter, the cell at offset 0,
// when the body only adds a constant to it too: the adds are then made once,
// on entry, and dropped from the body. A loop that never ends, or is cut
// short by an error, leaves no way to see the difference.
struct hoisted_add {
    std::int32_t off;    // from p at the loop's head
    std::uint8_t amount; // per turn
};

struct hoisted_loop {
    std::uint32_t loop;  // index into loop_structure::loops
    std::uint8_t step;   // added to the counter per turn
    std::uint32_t first, count; // into hoisted_adds::adds
};

struct hoisted_adds {
    std::vector<hoisted_loop> loops; // in the order of loop_structure::loops
    std::vector<hoisted_add> adds;
    std::vector<bool> dropped; // for each operation: an add made on entry instead
};

hoisted_adds find_hoisted_adds(const program& code, const loop_structure& structure);
