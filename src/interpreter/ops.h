#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The operations that a program text is translated into (see translate.h).
//
// Code runs in straight-line blocks. Within a block the pointer stays where it
// was when the block began, and each operation names its cell by an offset
// `off` from there; a block ends with `move`, `loop_end` or `scan`, the only
// operations that change the pointer. Every block begins with `block`, which
// checks once that all the cells the block uses are on the tape.
//
// `a` is an operand whose meaning each opcode gives. Cell arithmetic is
// mod 256.
enum class opcode : std::uint8_t {
    // Cells p+off .. p+a are all the cells used until the next `block`. If
    // one is off the tape, the block runs in checked mode, which fails at the
    // exact command the text would fail at.
    block,
    // cell[off] += a
    add,
    // cell[off] = a
    set,
    // Write cell[off] to the output, a times.
    output,
    // cell[off] = next input byte, or 255 at end of input (or on an error).
    input,
    // A loop whose body only adds constants to cells and whose step on its own
    // cell, cell[off], is odd. It always ends with cell[off] = 0, having run
    // n = cell[off] * (-1/step) times (mod 256). It is followed by its
    // `term`s (see terms_after()); each adds its a * cell[off] to its cell.
    multiply,
    // Like `multiply` for an even step a (0 included), with `term`s each
    // adding a per turn. The loop runs n times, the smallest n >= 1 for which
    // cell[off] + n * a = 0; when there is none, the text never ends, and
    // neither does the run.
    counted,
    // Operand of the `multiply` or `counted` before it: cell[off], factor a.
    term,
    // p += a. Ends a block.
    move,
    // p += off; then if cell[p] != 0, continue at operation a: the first
    // operation of the loop's body. Ends a block.
    loop_end,
    // `]` with no `[` to match: if cell[off] != 0, stop with unmatched_close.
    unmatched_end,
    // A byte outside the language: write cell[off], then stop with
    // invalid_operant.
    invalid,
    // do p += a while cell[p] != 0, as `[>]`, `[<<]` and such. Ends a block.
    scan,
    // The end of the text: stop with end.
    end,
};

// How far from where a block began its cells may be. The translation ends a
// block where the pointer would move further, so that an idiom's cells, a
// loop's offset from the block around it plus a cell's from the loop, fit
// in `off`.
inline constexpr std::int32_t max_block_reach = (1 << 22) - 1;

struct op {
    opcode code;
    std::int32_t off : 24 = 0; // within +-2 * max_block_reach
    std::int32_t a = 0;
};

// Kept small: a 128 KiB text makes up to a few hundred thousand of them.
static_assert(sizeof(op) == 8);

using program = std::vector<op>;

// A stretch of a program: operations first .. end - 1, from a loop's head
// or the start to a loop's end or the end, holding whole every loop that
// begins in it (see top_level_loops()). What a pass finds in it is all it
// would find there in the whole program.
struct op_range {
    std::size_t first = 0;
    std::size_t end = 0;
};

inline op_range whole(const program& code)
{
    return {0, code.size()};
}

// How many `term`s follow the `multiply` or `counted` at `loop`. A program
// always ends with `end`, so the count stops there at the latest.
inline std::size_t terms_after(const op* loop)
{
    std::size_t n = 0;
    while (loop[n + 1].code == opcode::term)
        ++n;
    return n;
}
