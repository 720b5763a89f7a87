#!/usr/bin/env python3
"""Writes two programs of programs/ made of loops that hold other loops
but turn only once or twice per entry, or whose turns after the first
change nothing: flag_stack, the towers of Hanoi solved on a stack of
frames in the tape, every decision made by flags of 0 or 1, and
settled_loops, nests of loops whose later turns change only their own
counter, among ordinary multiply and copy loops.

`[` never skips, so the "if" of this dialect is a loop on a flag f of 0
or 1 that turns f + 1 times (`f+[- .. ]`, make_control_shapes.py's
flag_add and weighted), or f times when f is known to be 1: once or
twice per entry, with copy and move loops inside. The shapes:

    f+[- g+ ]  g+[- s+[- t+ d+ ] t[- s+ ] ]  s+[- t+ d- ] ..
                    weighted(): d gains f * s, by a loop of f + 1 turns
                    (one or two) holding copies of s, each a pair of move
                    loops of s + 1 turns, and one copy taken back; the
                    children of a frame are written this way, as is the
                    byte it writes.
    [>]+[<]         the zero test of n - 1 that gives the flags: 1 for a
                    frame to split, 1 for a move to make.
    [-[->>>>>>>>>>>>>>>>+<<<<<<<<<<<<<<<<]>>>>>>>>>>>>>>>>]
                    a walk of 3f + 1 frames of 16 cells
                    carrying its own count, from two frames below the top
                    to the new top: one frame down after a move, two up
                    after a split; one or four turns, each a move loop.
    [->+[->+<]>-<<] a counted loop whose first turn adds the cell after
                    the counter into the one after that (it gains 1 and
                    is moved, and the other loses 1); from the second turn
                    on the cell is 0, gains 1, is moved and taken back:
                    only the counter changes.
    [>[->+<]<-]     a move inside a counted loop: from the second turn on
                    it moves a 0, 256 turns that add nothing.

Both of the last two sit at the bottom of nests of counted loops, each
level reloading the count of the next by a copy, so that every level's
turns after its first change only its counter; the counts are read from
the input, and what the loops add comes from an LCG and a multiply loop
turned in the same nest.

    python3 bench/make_flag_stack_shapes.py               writes the programs
    python3 bench/make_flag_stack_shapes.py input NAME [check]
                                                          writes NAME's input
    python3 bench/make_flag_stack_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import make_hand_shapes as hand
from make_shapes import Text, move, copy, nest, triples
from make_stream_shapes import walk, zero_test, clear
from make_control_shapes import flag_add, weighted, stream, plain_walk
from make_walk_shapes import count


# --- flag_stack ----------------------------------------------------------
# The nest's triples from cell 0, then n, s and d as read; the stack from
# FS_BASE: frames of FS_W cells, frame 0 the one the walk may start from,
# frame 1 the bottom (MK = 0), frame 2 the first of the stack. A frame
# holds a marker MK (1 on the stack, 0 above it and in the bottom frame)
# and a task: move N disks from peg S to peg D (pegs 1 .. 3). The other
# lanes are the step's, all 0 between steps: V the third peg, Y a value
# moved out, the zero test Z ONE X F, the flags SP (split) and MV (move),
# the temporaries T and G, the byte written O and the walk's count C.
FS_N, FS_S, FS_D = 6, 7, 8
FS_BASE, FS_W = 10, 16
MK, N, S, D, V, Y, Z, ONE, X, F, SP, MV, T, G, O, C = range(FS_W)


def hanoi_step(t, o):
    """One step on the top frame at o, task (n, s, d) and v = 6 - s - d:
    a test of n - 1 gives SP = [n != 1] and MV = [n == 1]; the byte
    written is n when it splits and 64 + 4s + d when it moves; then the
    frame becomes (n - 1, v, d) and the two above it (1, s, d) and (n - 1,
    s, v) when it splits, all their cells multiplied by SP, so that a
    move leaves the frame empty."""
    up, up2 = o + FS_W, o + 2 * FS_W
    t.add(o + ONE, 1)
    copy(t, o + N, o + X, o + T)
    t.add(o + X, -1)
    zero_test(t, o + ONE)
    clear(t, o + X)                 # x is n - 1 + [n == 1], at least 1
    t.add(o + ONE, -1)
    t.add(o + MV, 1)
    hand.spend(t, o + F, {o + SP: 1, o + MV: -1})
    t.nl()
    t.add(o + V, 6)
    copy(t, o + S, o + V, o + T, -1)
    copy(t, o + D, o + V, o + T, -1)
    t.nl()
    copy(t, o + N, o + O, o + T)
    weighted(t, o + MV, o + S, {o + O: 4}, o + G, o + T)
    weighted(t, o + MV, o + D, {o + O: 1}, o + G, o + T)
    flag_add(t, o + MV, {o + O: 63}, o + T)
    t.write(o + O)
    clear(t, o + O)
    t.nl()
    t.add(o + N, -1)
    weighted(t, o + SP, o + N, {up2 + N: 1}, o + G, o + T)
    t.nl()
    move(t, o + S, {o + Y: 1})
    weighted(t, o + SP, o + Y, {up + S: 1, up2 + S: 1}, o + G, o + T)
    clear(t, o + Y)
    t.nl()
    weighted(t, o + SP, o + V, {o + S: 1, up2 + D: 1}, o + G, o + T)
    clear(t, o + V)
    t.nl()
    move(t, o + D, {o + Y: 1})
    weighted(t, o + SP, o + Y, {o + D: 1, up + D: 1}, o + G, o + T)
    clear(t, o + Y)
    t.nl()
    hand.spend(t, o + MV, {o + MK: -1})
    hand.spend(t, o + SP, {up + MK: 1, up2 + MK: 1, up + N: 1, o - 2 * FS_W + C: 3})
    t.nl()


def find_top(t, o):
    """From the frame at o to the new top, one frame down after a move,
    two up after a split: a walk of 3 SP + 1 turns from two frames below,
    each taking 1 from the count and moving it a frame up. The pointer
    ends on the top's marker."""
    c = o - 2 * FS_W + C
    t.add(c, 1)
    walk(t, c, lambda: (t.add(c, -1), move(t, c, {c + FS_W: 1})), FS_W)
    t.pos = o + C
    t.at(o + MK)
    t.nl()


def flag_stack():
    """Reads two counts r1 and r2, then records n s d until the end of
    the input, and solves each r1 * r2 times: the stack starts as one
    frame (n, s, d), and a loop on the top's marker makes a step and finds
    the new top, until the top is the bottom frame. Each step writes a
    byte, n for a split and 64 + 4s + d for a move."""
    t = Text()
    levels = triples(2)
    o = FS_BASE + 2 * FS_W
    for first, _, _ in levels:
        t.read(first)
    t.nl()

    def run():
        t.add(o + MK, 1)
        for src, lane in ((FS_N, N), (FS_S, S), (FS_D, D)):
            copy(t, src, o + lane, FS_BASE + T)
        t.nl()
        t.loop(o + MK, lambda: (hanoi_step(t, o), find_top(t, o)))
        t.pos = FS_BASE + FS_W + MK

    def record():
        t.read(FS_S)
        t.read(FS_D)
        t.nl()
        nest(t, levels, run)
    stream(t, FS_N, record)
    return t.text()


def hanoi(n, s, d):
    """The bytes of one solution, by the steps of flag_stack, and the
    greatest depth of its stack."""
    out, stack, depth = bytearray(), [(n, s, d)], 1
    while stack:
        n, s, d = stack.pop()
        v = 6 - s - d
        if n == 1:
            out.append(64 + 4 * s + d)
        else:
            out.append(n)
            stack += [(n - 1, v, d), (1, s, d), (n - 1, s, v)]
        depth = max(depth, len(stack))
    return bytes(out), depth


def flag_stack_model(data):
    r1, r2 = (count(x) for x in data[:2])
    records = data[2:]
    assert records and len(records) % 3 == 0
    out = bytearray()
    for k in range(0, len(records), 3):
        n, s, d = records[k:k + 3]
        assert 1 <= n <= 254 and {s, d} <= {1, 2, 3} and s != d
        moves, depth = hanoi(n, s, d)
        assert FS_BASE + FS_W * (depth + 4) <= 10000
        out += moves * (r1 * r2)
    return bytes(out)


def flag_stack_input(check):
    if check:
        # Counts of 1 and 0 (256 runs); one disk between every pair of
        # pegs, where the first step is a move that empties the stack, a
        # walk from frame 0 to the bottom, then two, three and six disks.
        records = (1, 1, 2, 1, 1, 3, 1, 2, 1, 1, 2, 3, 1, 3, 1, 1, 3, 2,
                   2, 3, 1, 3, 2, 3, 6, 1, 3)
        return bytes((1, 0) + records)
    return bytes((3, 2, 20, 1, 3))


# --- settled_loops -------------------------------------------------------
# The nest's triples from cell 0; the counts K0 .. K5 and x as read, a
# temporary, y, the multiply loop's count; then the first settled nest,
# its counts and p q after the innermost (`[->+[->+<]>-<<]` on C3 P Q),
# and the second, its counts and u w after the inner one (`[>[->+<]<-]`
# on C5 U W).
SL_K = range(6, 12)
SL_X, SL_T, SL_Y, SL_M = 12, 13, 14, 15
SL_C1, SL_C2, SL_C3, SL_P, SL_Q = range(16, 21)
SL_C4, SL_C5, SL_U, SL_W = range(21, 25)


def settled_loops():
    """Reads two counts a and b, six counts K0 .. K5 and a byte x, and
    turns the nest, a turns of b: each of the b turns steps x = 5x + 1
    through a temporary, adds K0 * x to y by a loop of K0 copies, and sets
    p = x + y by copies; then q gains p in a nest of K1 turns of K2 turns
    of `[->+[->+<]>-<<]`, counted by K3, each level reloading the next
    count by a copy, and w gains u = q (a copy) in K4 turns of
    `[>[->+<]<-]`, counted by K5. Writes x, y, q and w after each of the a
    turns."""
    t = Text()
    levels = triples(2)
    k0, k1, k2, k3, k4, k5 = SL_K
    for first, _, _ in levels:
        t.read(first)
    for cell in SL_K:
        t.read(cell)
    t.read(SL_X)
    t.nl()

    def settled(counter, first, shape):
        copy(t, first, counter, SL_T)
        t.at(counter)
        t.emit(shape)

    def turn():
        move(t, SL_X, {SL_T: 5})
        move(t, SL_T, {SL_X: 1})
        t.add(SL_X, 1)
        t.nl()
        copy(t, k0, SL_M, SL_T)
        t.loop(SL_M, lambda: (copy(t, SL_X, SL_Y, SL_T), t.add(SL_M, -1)), inline=True)
        t.nl()
        copy(t, SL_X, SL_P, SL_T)
        copy(t, SL_Y, SL_P, SL_T)
        t.nl()
        nest(t, [(k1, SL_C1, SL_T), (k2, SL_C2, SL_T)],
             lambda: settled(SL_C3, k3, '[->+[->+<]>-<<]'))
        copy(t, SL_Q, SL_U, SL_T)
        t.nl()
        nest(t, [(k4, SL_C4, SL_T)], lambda: settled(SL_C5, k5, '[>[->+<]<-]'))

    def write():
        for cell in (SL_X, SL_Y, SL_Q, SL_W):
            t.write(cell)
        t.nl()
    nest(t, levels[:1], lambda: (nest(t, levels[1:], turn), write()))
    return t.text()


def settled_loops_model(data):
    """Only a, b, K0 and x count: the settled nests add p and u once
    however many turns they make."""
    a, b = (count(v) for v in data[:2])
    assert len(data) >= 8
    k0 = count(data[2])
    x = data[8] if len(data) > 8 else 255
    y = q = w = 0
    out = bytearray()
    for _ in range(a):
        for _ in range(b):
            x = (5 * x + 1) & 255
            y = (y + k0 * x) & 255
            p = (x + y) & 255
            q = (q + p) & 255
            w = (w + q) & 255
        out += bytes((x, y, q, w))
    return bytes(out)


def settled_loops_input(check):
    # The check input: a count of 0 (256 turns) in the nest, one of 1
    # (K0), K1 of 0, the outer settled level turning 256 times, counts of
    # 2 everywhere else, so that every settled loop turns after its first
    # turn, and x left to the end of the input, 255. Over the 512 turns x,
    # p and u go through every value, 0 and 255 among them, on which the
    # moves of the first turns turn 256 times.
    if check:
        return bytes((2, 0, 1, 0, 2, 2, 2, 2))
    return bytes((255, 255, 3, 15, 15, 15, 56, 56, 7))


PROGRAMS = {
    'flag_stack': (flag_stack, flag_stack_model, flag_stack_input),
    'settled_loops': (settled_loops, settled_loops_model, settled_loops_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
