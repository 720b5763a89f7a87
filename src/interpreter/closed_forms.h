#pragma once

#include <cstdint>

#include "interpreter/ops.h"

// What the loop idioms that need more than a few instructions compute, for
// both the interpreter and native code.

// The loop `do p += stride while memory[p] != 0`, as `[>]` or `[<<]`: the
// body moves first, then the cell is tested. Returns where it stops, or -1
// when it walks off the tape first.
std::int64_t scan_to_zero(const std::uint8_t* memory, std::int64_t p, std::int64_t stride);

// The number of turns, 1 to 256, of a loop whose counter starts at `value`
// and gains `step` each turn until a turn leaves it at 0; -1 when no turn
// ever does.
std::int32_t turns_of(std::uint8_t value, std::uint8_t step);

// A `counted` operation and its terms on the cells around `p`, all of them
// on the tape. Never returns when the loop never ends.
void run_counted(std::uint8_t* memory, std::int64_t p, const op* counted);

// The inverse of an odd number mod 256.
std::int32_t inverse_mod_256(std::int32_t odd);

// What a loop that can never end does: nothing observable, forever.
[[noreturn]] void run_forever();
