#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "interpreter/ops.h"

// Loops whose translated body is one block of arithmetic that adds
// constants to cells and sets cells to constants, whatever they held: such a
// loop is a closed form like the idioms that translation finds in the text,
// though its body has loops of its own (`[>[-]++<-]`, `[>+>[-]<<-]`).
//
// A set happens on the first turn, and a do-while loop always has one, so
// the whole loop is the sets followed by a `multiply` or `counted` on its
// counter, with a term for each cell it adds to.
inline constexpr std::size_t max_collapsed_cells = 64;

struct collapsed_cell {
    std::int32_t cell; // offset from p at the loop's `[`
    bool set;          // set to `value`, or `value` added per turn
    std::uint8_t value;
};

struct collapsed_loop {
    std::uint8_t step = 0; // added to the counter, the cell at offset 0, per turn
    // Every cell the body uses but the counter, in their first use's order;
    // a cell used but left as it was adds 0. Only cells[0 .. count) are
    // set: clearing all of them at every `]` of a text of small loops took
    // most of its translation.
    std::array<collapsed_cell, max_collapsed_cells> cells;
    std::size_t count = 0;
};

// An operation of the bodies read here: an add, a set, or a multiply loop
// and its terms.
inline bool is_body_arithmetic(opcode c)
{
    return c == opcode::add || c == opcode::set || c == opcode::multiply || c == opcode::term;
}

// The closed form of a loop whose body is the operations [begin, end) of
// one block (no `block` among them) and whose `]` is at offset 0. False when
// the body is anything else: input, output, a counted loop, or a multiply
// whose counter's value depends on the cells on entry.
bool collapse_loop(const op* begin, const op* end, collapsed_loop& out);

// A loop whose body is one block of adds, sets and multiplies (as
// collapse_loop's) that may read the cells' values on entry, but whose
// turns after the first add the same to each cell, whatever the cells held
// on entry: `[>[->+<]<-]` moves cell 1 to cell 2 in its first turn, and then
// moves 0s; `[->+[->+<]<]` adds cell 1 + 1 to cell 2 in its first turn and
// then 1 each turn. Such a loop is its body once, then its counter run down
// by a loop that adds those constants. The body's turn is an affine map
// F(x) = Mx + c of the cells' values, mod 256; the loop is one of these when
// the counter only adds `step`, no other cell reads it, and on the other
// cells F(F(x)) = F(x) + d for a constant d, the gains of the later turns
// (M idempotent, d = Mc; then every later turn adds d).
inline constexpr std::size_t max_settled_cells = 16;

struct later_turns {
    std::uint8_t step = 0; // added to the counter per turn
    // The cells that gain in each turn after the first, with `value` their
    // gain; `set` is unused.
    std::array<collapsed_cell, max_settled_cells> gains;
    std::size_t count = 0;
};

bool adds_constants_after_first_turn(const op* begin, const op* end, later_turns& out);
