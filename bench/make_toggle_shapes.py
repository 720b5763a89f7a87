#!/usr/bin/env python3
"""Writes toggle_automaton of programs/, a program whose time goes into a
walk of stride 8 over a row of records whose body decides nothing by
tests: the one-dimensional automaton of rule 30 (the new state of a cell
is left XOR (centre OR right)), its states 0 and 1, worked out by counted
loops of one to three turns that toggle a cell.

`[` never skips, so a loop on a count of 0 would turn 256 times; a count
made of flags of 0 or 1 is given one more, so that it turns a + b + 1
times, once to three times, and what a turn does is undone or made good by
the parity of the turns. A cell t of 0 or 1 is toggled to 1 - t by two
move loops of one or two turns: t + 1 moved out, 2 added, t + 1 taken
back. The shapes, for records of 8 cells (lane M the marker, S the state,
N the new state, K a count, T U O P work cells, all 0 between steps):

    >+[->>+>>>>+<<<<<<]>>>>>>[-<<<<<<+>>>>>>]<<<<<<-
    >>>>>>>>+[-<<<<<<+>>>>+>>]<<[->>+<<]>>-<<<<<<-
                    the count K of the OR made from the centre's state c
                    (c + 1 turns into K and P, P moved back) and the right
                    one's r (make_control_shapes.flag_add: r + 1 turns,
                    one taken back), so K = c + r + 1;
    [->+[->+>+<<]>>-<<++>[-<->]<<]>+[-]
                    the OR: K turns of a toggle of T from 0, each turn
                    adding T, before it is toggled, into O: O ends 0 after
                    one turn and 1 after two or three; T, 0 or 1, is
                    cleared by a loop of one or two turns;
    [-<+[->>>+<<<]++>>>[-<<<->>>]<<]
                    the XOR: K = l + O + 1 turns (O moved in, the left
                    state added as above) of a toggle of N from 1, so that
                    N ends (l + O) mod 2;
    [ ... >>>>>>>>] the walk over the records from the first, on their
                    markers of 1, to the right border, whose marker is 0;
                    the states of the records on either side are reached
                    from the body;
    [>+[-]>+[-<+>]<-<<<<<<<<<]
                    the second pass, a walk back of stride 8 to the left
                    border: the old state cleared by a loop of one or two
                    turns and the new one moved in by one of one or two
                    (make_hand_shapes.spend), N ending 0.

Each border record holds a copy of the state next to it, set at either
end of the walk back, so that the row is mirrored at its ends and stays
irregular however many generations run. The counts of generations and
the first row come from the input; the row is written once, at the end,
as '.' and '#'.

    python3 bench/make_toggle_shapes.py               writes the program
    python3 bench/make_toggle_shapes.py input NAME [check]
                                                      writes NAME's input
    python3 bench/make_toggle_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import random

import make_hand_shapes as hand
from make_shapes import Text, move
from make_stream_shapes import clear
from make_control_shapes import flag_add, drop_flag, plain_walk
from make_walk_shapes import count


# --- toggle_automaton ----------------------------------------------------
# The counts G1 and G2 as read and their counters, a temporary and the
# line feed from cell 0; the row from TA_BASE: record 0 the left border,
# records 1 .. L the cells, record L + 1 the right border, both borders
# with markers of 0 and the state of the cell next to them. The lanes of
# a record are those of the docstring; T is also where a byte of the first
# row is read.
TA_G1, TA_G2, TA_C1, TA_C2, TA_TMP, TA_LF = range(6)
TA_BASE, TA_W = 8, 8
M, S, N, K, T, U, O, P = range(TA_W)


def ta_lane(lane, i=1):
    return TA_BASE + TA_W * i + lane


def toggle(t, cell, spare, also=()):
    """cell = 1 - cell for a cell of 0 or 1, through spare (0): cell + 1
    moved into spare (and into each cell of `also`, taken back once, so
    that they gain the cell's value before the toggle), 2 added, spare
    moved back out."""
    t.add(cell, 1)
    move(t, cell, {spare: 1, **{c: 1 for c in also}})
    for c in also:
        t.add(c, -1)
    t.add(cell, 2)
    move(t, spare, {cell: -1})


def ta_cell(t):
    """The new state of record 1's frame from the states of records 0, 1
    and 2: O = c OR r by c + r + 1 turns of a toggle of T adding into O,
    then N = l XOR O by l + O + 1 turns of a toggle of N from 1. The first
    flag of each count is moved in with its 1 (c + 1 turns through P and
    back, O + 1 turns), the second by flag_add."""
    left, centre, right = ta_lane(S, 0), ta_lane(S), ta_lane(S, 2)
    k, tt, u, o, p, n = (ta_lane(x) for x in (K, T, U, O, P, N))
    t.add(centre, 1)
    move(t, centre, {k: 1, p: 1})
    move(t, p, {centre: 1})
    t.add(centre, -1)
    flag_add(t, right, {k: 1}, p)
    t.loop(k, lambda: (t.add(k, -1), toggle(t, tt, u, (o,))), inline=True)
    drop_flag(t, tt)
    t.nl()
    t.add(o, 1)
    move(t, o, {k: 1})
    flag_add(t, left, {k: 1}, p)
    t.add(n, 1)
    t.loop(k, lambda: (t.add(k, -1), toggle(t, n, u)), inline=True)
    t.nl()


def ta_move_in(t):
    """In record 0's frame: the old state cleared, the new one moved in."""
    drop_flag(t, ta_lane(S, 0))
    hand.spend(t, ta_lane(N, 0), {ta_lane(S, 0): 1})


def mirror(t, src, dst, tmp):
    """The state of a border record, dst (0 or 1), made a copy of src, the
    state of the record next to it."""
    drop_flag(t, dst)
    flag_add(t, src, {dst: 1}, tmp)


def toggle_automaton():
    """Reads two counts g1 and g2, then the first row, a byte of 0 or 1
    per cell, until the end of the input; runs g1 * g2 generations of rule
    30, each a walk over the row that writes every record's new state
    beside its old one and a walk back that moves them in. Each border
    holds a copy of the state next to it, set at either end of the walk
    back, so that the row is mirrored at its ends. Writes the last row,
    '.' for 0 and '#' for 1, and a line feed."""
    t = Text()
    t.read(TA_G1)
    t.read(TA_G2)
    t.add(TA_LF, 10)
    t.nl()

    x = ta_lane(T)
    t.read(x)
    t.add(x, 1)

    def read_one():
        move(t, x, {ta_lane(S): 1})
        t.add(ta_lane(S), -1)
        t.add(ta_lane(M), 1)
        t.read(x + TA_W)
        t.add(x + TA_W, 1)
    hand.walk(t, x, read_one, TA_W)
    mirror(t, ta_lane(S, 0), ta_lane(S), ta_lane(P))
    hand.scan(t, ta_lane(M, 0), -TA_W)
    t.pos = ta_lane(M, 0)
    mirror(t, ta_lane(S), ta_lane(S, 0), ta_lane(P, 0))
    t.nl()

    def generation():
        hand.walk(t, ta_lane(M), lambda: ta_cell(t), TA_W)
        mirror(t, ta_lane(N, 0), ta_lane(S), ta_lane(P))
        hand.walk(t, ta_lane(M, 0), lambda: ta_move_in(t), -TA_W)
        mirror(t, ta_lane(S), ta_lane(S, 0), ta_lane(P, 0))
        t.nl()
    hand.counter(t, TA_G1, TA_C1, TA_TMP,
                 lambda: hand.counter(t, TA_G2, TA_C2, TA_TMP, generation))

    def write_cell():
        o = ta_lane(O)
        t.add(o, 46)
        flag_add(t, ta_lane(S), {o: -11}, ta_lane(P))
        t.write(o)
        clear(t, o)
    hand.walk(t, ta_lane(M), write_cell, TA_W)
    hand.scan(t, ta_lane(M, 0), -TA_W)
    t.pos = ta_lane(M, 0)
    t.write(TA_LF)
    return t.text()


def toggle_automaton_model(data):
    g1, g2 = (count(x) for x in data[:2])
    row = list(data[2:])
    assert row and set(row) <= {0, 1}
    assert TA_BASE + TA_W * (len(row) + 2) <= 10000
    for _ in range(g1 * g2):
        cells = [row[0]] + row + [row[-1]]
        row = [cells[i - 1] ^ (cells[i] | cells[i + 1]) for i in range(1, len(row) + 1)]
    return bytes(35 if c else 46 for c in row) + b'\n'


def toggle_automaton_input(check):
    if check:
        # A count of 0 (256 generations) and one of 1; a row of 50 cells
        # with live cells against both borders, runs of 0s and 1s and a
        # random stretch, every neighbourhood among them.
        rng = random.Random(30)
        row = [1, 1, 0, 1] + [0] * 9 + [1] * 7 + [rng.randrange(2) for _ in range(26)] + [0, 1, 0, 1]
        return bytes([0, 1] + row)
    rng = random.Random(3030)
    row = [rng.randrange(2) for _ in range(1100)]
    return bytes([160, 250] + row)

PROGRAMS = {
    'toggle_automaton': (toggle_automaton, toggle_automaton_model, toggle_automaton_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
