#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/ops.h"

// The loop structure of translated code: a pass after translation that finds
// every loop and what the backends need to know of it, in one walk over the
// operations whatever the shape of the text (shared heads, deep nests, long
// bodies).
//
// A loop is the operations from its head (the first operation of its body,
// where its `loop_end` jumps back to) to its `loop_end`. Several loops can
// share one head (`[[`); the outer one contains the inner one.
struct loop_info {
    std::uint32_t head = 0; // pc of the body's first operation
    std::uint32_t end = 0;  // pc of its loop_end
    // How far p moves in one turn, the loop_end's own move included; for a
    // balanced loop 0. Meaningful only when the loop scans nothing.
    std::int32_t stride = 0;
    // For a balanced loop, the cells that it and the loops in it use, as
    // offsets from p at its head: lo .. hi. Empty (lo > hi) when none.
    std::int32_t lo = 0;
    std::int32_t hi = -1;
    // Its body is one block with nothing but cell operations in it: p moves
    // only at its loop_end, by `stride`.
    bool single_block = false;
    // p is back where it was at the head after every turn, and no loop in
    // it moves p by a distance unknown before it runs (a scan) or by a
    // different one each turn. Every operation in it then uses a cell at a
    // fixed offset from p at the head.
    bool balanced = false;
    // It reads input, writes output or may stop the run (an invalid byte).
    bool io = false;
    // It runs a scan, which may call into the library.
    bool calls = false;
};

struct loop_structure {
    // In the order of their heads; of loops that share a head, the
    // outermost first. A loop's parent comes before it.
    std::vector<loop_info> loops;
};

loop_structure find_loops(const program& code);
