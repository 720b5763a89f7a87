#!/usr/bin/env python3
"""Writes the walk programs of programs/: binary_counter, table_lookup,
ring_rotation and stack_machine, programs whose hot loops move along the
tape by data or move the data along it: a binary counter whose carry is a
walk over its bits, a table looked up per byte by a walk that carries the
index out and the entry back, a ring of cells rotated one cell over by
move loops, and Ackermann's function on a stack in the tape, found again
after each step by a walk to its top. Two more make loops wider than
the rest: many_constants, a counted loop that adds a constant to each of
40 cells and steps a byte LCG through a temporary, and wide_ring, the
ring of ring_rotation with 12 cells.

`[` never skips, so a walk is a loop whose body ends a few cells further
on: it stops where the cell it tests there is 0, and the code after it
runs in the frame where it stopped. The shapes:

    +[->>]+<[<<]>   the binary counter, from a 0 before bits b0 b1 .. every
                    second cell with markers of 1 between them: `[->>]`
                    clears the bits that are 1, from b0 on, and stops on
                    the first that is 0, `+` sets it, and `<[<<]` goes
                    back over the markers to the 0 before the first one.
    [[->>>>>+<<<<<]>>>>>-]
                    an index i + 1 carried over elements of five cells,
                    one element a turn, until it is 0: on element i + 1.
    [-<+>]          a move loop, one per cell of a ring, each moving a cell
                    into the one before it.
    [>>>>>>[->>+<<]<<<<]
                    a walk over the markers of a stack of two-cell
                    elements, from the one below the top it left, carrying
                    a value six cells on with it; it stops one element
                    above the top.
    [->+++++<]>[-<+>]<+
                    x = 5x + 1 through a temporary, between the constants
                    added to 40 cells in the same loop body.

    python3 bench/make_walk_shapes.py               writes the programs
    python3 bench/make_walk_shapes.py input NAME [check]
                                                    writes NAME's input
    python3 bench/make_walk_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import random

import make_hand_shapes as hand
from make_shapes import Text, move, copy, nest, triples
from make_stream_shapes import zero_test, clear
from make_control_shapes import eq_flag, flag_add, weighted, stream, plain_walk


def count(b):
    """A counter loop entered with b turns b times, 256 for 0."""
    return b or 256


# --- binary_counter ------------------------------------------------------
# The nest's triples from cell 0, a cell for the line feed, then the
# counter from BC_START: the 0 the scan back stops on, the start cell (0 at
# rest), then a marker of 1 and a bit for each of the BC_BITS bits, lowest
# first. The bits read from the input are all but the top one, which takes
# the carry out of them.
BC_LF, BC_START = 12, 14
BC_BITS = 33


def bc_bit(i):
    return BC_START + 2 + 2 * i


def binary_counter():
    """Reads four counts a, b, c and d and the low 32 bits of a number, as
    bytes of 0 or 1, most significant first, and adds 1 to the number a *
    b * c * d times, by `+[->>]+<[<<]>` from the start cell: a turns of b *
    c * d. Writes the number's 33 bits as '0' and '1', most significant
    first, and a line feed after each of the a turns."""
    t = Text()
    levels = triples(4)
    for first, _, _ in levels:
        t.read(first)
    for i in range(BC_BITS):
        t.add(bc_bit(i) - 1, 1)
    t.nl()
    for i in reversed(range(BC_BITS - 1)):
        t.read(bc_bit(i))
    t.nl()

    def increment():
        t.at(BC_START)
        t.emit('+[->>]+<[<<]>')

    def write_number():
        for i in reversed(range(BC_BITS)):
            t.add(bc_bit(i), 48)
            t.write(bc_bit(i))
            t.add(bc_bit(i), -48)
        t.add(BC_LF, 10)
        t.write(BC_LF)
        t.add(BC_LF, -10)
        t.nl()
    nest(t, levels[:1], lambda: (nest(t, levels[1:], increment), write_number()))
    return t.text()


def binary_counter_model(data):
    a, b, c, d = (count(x) for x in data[:4])
    bits = data[4:]
    assert len(bits) == BC_BITS - 1 and set(bits) <= {0, 1}
    number = int(''.join(map(str, bits)), 2)
    out = bytearray()
    for _ in range(a):
        number += b * c * d
        assert number < 1 << BC_BITS
        out += format(number, '0%db' % BC_BITS).encode() + b'\n'
    return bytes(out)


def binary_counter_input(check):
    # The check input: a count of 0 (256 turns) and one of 1, 23040
    # increments a turn from 2^32 - 50000, so that the third turn carries
    # through all 32 bits into the top one.
    if check:
        return bytes((3, 1, 0, 90)) + bytes(int(c) for c in format((1 << 32) - 50000, '032b'))
    return bytes((4, 255, 255, 255)) + bytes(BC_BITS - 1)


# --- table_lookup --------------------------------------------------------
# Elements of TL_W cells from TL_BASE: element 0 the home, element k (1 ..
# n) table entry k - 1. MK is 1 for the entries (0 in the home), IX the
# index carried out, CV the entry carried back, TV the entry, TC the count
# of entries still to read while the table is read, then the temporary of
# the copy of TV into CV.
TMK, TIX, TCV, TTV, TTC = range(5)
TL_W, TL_BASE = 5, 4


def tl(lane, k=0):
    return TL_BASE + TL_W * k + lane


def table_lookup():
    """Reads n and a table of n bytes, then a text until the end of the
    input, and writes the table's entry for each byte of the text: per
    byte an index c + 1 carried element to element until it is 0
    (`[[->>>>>+<<<<<]>>>>>-]`, whose loop begins where the loop over the
    bytes begins), on element c + 1, which holds entry c; the entry copied
    into CV, and carried back by a walk over the markers,
    `[>>[-<<<<<+>>>>>]<<<<<<<]`, to the home, where it is written. A byte
    of n finds the 0 past the table."""
    t = Text()

    def entry():
        t.add(tl(TMK, 1), 1)
        t.read(tl(TTV, 1))
        move(t, tl(TTC, 1), {tl(TTC, 2): 1})
        t.add(tl(TTC, 2), -1)
    t.read(tl(TTC, 1))
    hand.walk(t, tl(TTC, 1), entry, TL_W)
    # On element n + 1: back to the home by a scan over the markers.
    hand.scan(t, tl(TMK), -TL_W)
    t.pos = tl(TMK)
    t.nl()

    def step():
        move(t, tl(TIX), {tl(TIX, 1): 1})
        t.add(tl(TIX, 1), -1)

    def byte():
        hand.walk(t, tl(TIX), step, TL_W)
        copy(t, tl(TTV), tl(TCV), tl(TTC))
        hand.walk(t, tl(TMK), lambda: move(t, tl(TCV), {tl(TCV, -1): 1}), -TL_W)
        t.write(tl(TCV))
        clear(t, tl(TCV))
        t.read(tl(TIX))
        t.add(tl(TIX), 1)
    t.read(tl(TIX))
    t.add(tl(TIX), 1)
    t.loop(tl(TIX), byte)
    return t.text()


def table_lookup_model(data):
    n, table, text = data[0], data[1:data[0] + 1], data[data[0] + 1:]
    assert 1 <= n <= 254 and len(table) == n and text and max(text) <= n
    return bytes(table[c] if c < n else 0 for c in text)


TL_LETTERS = b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ .,;\n'


def table_lookup_input(check):
    rng = random.Random(29)
    table = [rng.randint(1, 255) for _ in range(128)]
    if check:
        # Entries of 0, 1 and 255, every byte 0 .. 128 (128 finds the 0
        # past the table), then a text.
        table[0], table[1], table[65], table[127] = 0, 255, 1, 0
        text = bytes(range(129)) + bytes(rng.choice(TL_LETTERS) for _ in range(300)) + b'\0\x7f'
    else:
        text = bytes(rng.choice(TL_LETTERS) for _ in range(1000000))
    return bytes([len(table)] + table) + text


# --- ring_rotation and wide_ring ----------------------------------------
# The nest's triples from cell 0, a temporary, then the ring of RR_N cells
# (WR_N for wide_ring) from RR_RING and a spare cell after it.
RR_T, RR_RING = 12, 14
RR_N, WR_N = 8, 12


def rotation(n):
    """Reads four counts a, b, c and d and the n bytes of a ring, and turns
    the nest, a * b turns of c * d: each of the c * d turns rotates the
    ring one cell towards its start by move loops, the first cell into the
    spare one after the ring, then every other one into the one before it,
    `[-<+>]`, and the spare one into the last; then the last cell (the
    first one before the turn) is added into the first by a copy, and 1
    into the fourth. Writes the ring after each of the a * b turns."""
    t = Text()
    levels = triples(4)
    ring = [RR_RING + i for i in range(n)]
    spare = RR_RING + n
    for first, _, _ in levels:
        t.read(first)
    for cell in ring:
        t.read(cell)
    t.nl()

    def turn():
        move(t, ring[0], {spare: 1})
        for i in range(1, n):
            move(t, ring[i], {ring[i - 1]: 1})
        move(t, spare, {ring[-1]: 1})
        copy(t, ring[-1], ring[0], RR_T)
        t.add(ring[3], 1)

    def write_ring():
        for cell in ring:
            t.write(cell)
        t.nl()
    nest(t, levels[:2], lambda: (nest(t, levels[2:], turn), write_ring()))
    return t.text()


def ring_rotation():
    """rotation() of a ring of RR_N cells: the first cell goes into the
    spare one by `[->>>>>>>>+<<<<<<<<]`."""
    return rotation(RR_N)


def wide_ring():
    """rotation() of a ring of WR_N cells: with the spare cell, the
    temporary and the innermost count, the turn is an affine map of 15
    cells, more than the eleven at most whose map bfuck raises to a power
    at once."""
    return rotation(WR_N)


def ring_map(ring):
    """One turn of rotation()."""
    ring = ring[1:] + ring[:1]
    ring[0] = (ring[0] + ring[-1]) & 255
    ring[3] = (ring[3] + 1) & 255
    return ring


def rotation_model(data, n):
    """A turn is affine, x -> A x + v modulo 256: c * d turns are found by
    squaring it."""
    a, b, c, d = (count(x) for x in data[:4])
    ring = list(data[4:])
    assert len(ring) == n
    identity = [[int(i == j) for j in range(n)] for i in range(n)]
    v = ring_map([0] * n)
    columns = [[(y - z) & 255 for y, z in zip(ring_map(e), v)] for e in identity]
    turn = ([list(row) for row in zip(*columns)], v)

    def apply(f, x):
        m, w = f
        return [(sum(m[i][j] * x[j] for j in range(n)) + w[i]) & 255 for i in range(n)]

    def then(f, g):
        """f, then g."""
        (mf, wf), (mg, _) = f, g
        m = [[sum(mg[i][k] * mf[k][j] for k in range(n)) & 255 for j in range(n)]
             for i in range(n)]
        return m, apply(g, wf)
    inner, k = (identity, [0] * n), c * d
    while k:
        if k & 1:
            inner = then(inner, turn)
        turn = then(turn, turn)
        k >>= 1
    out = bytearray()
    for _ in range(a * b):
        ring = apply(inner, ring)
        out += bytes(ring)
    return bytes(out)


def ring_rotation_model(data):
    return rotation_model(data, RR_N)


def wide_ring_model(data):
    return rotation_model(data, WR_N)


def ring_rotation_input(check):
    # The check input: a count of 0 (256 turns) and two of 1, and ring
    # cells of 0, 1 and 255 (a move loop on 0 turns 256 times).
    if check:
        return bytes((3, 1, 0, 1)) + bytes((0, 255, 1, 7, 0, 128, 254, 3))
    rng = random.Random(31)
    return bytes((16, 255, 255, 255)) + bytes(rng.randint(1, 255) for _ in range(RR_N))


def wide_ring_input(check):
    # The check input: counts of 1 and 0 (256 turns) in the inner two, and
    # ring cells of 0, 1 and 255, two of the 0s side by side.
    if check:
        return bytes((2, 3, 1, 0)) + bytes((0, 0, 255, 1, 7, 128, 254, 3, 255, 64, 1, 200))
    rng = random.Random(37)
    return bytes((8, 255, 255, 255)) + bytes(rng.randint(1, 255) for _ in range(WR_N))


# --- stack_machine -------------------------------------------------------
# The nest's triples from cell 0, m and n as read, a temporary; then the
# stack from SM_BASE: elements of two cells, a marker (1 for an element of
# the stack, 0 above it and in element 0, SM_BASE itself) and a value. The
# step works in a frame from the top's marker: the slot of a pushed element
# two cells on (K2 V2), n six cells on, which the walk carries when the
# top moves, and a zero test Z ONE X F, the flags FA and FAB and the
# temporaries T and G after it. All but n are 0 between steps, ONE
# included.
SM_M, SM_N, SM_T = 6, 7, 8
SM_BASE = 10
AK, AV, AK2, AV2 = range(4)
AN, AZ, AONE, AX, AF, AFA, AFAB, AT, AG = range(6, 15)


def am_step(t, o):
    """One step of the stack machine in the frame of the top at o: pops m;
    if m is 0, n gains 1; if n is 0, pushes m - 1 and n is 1; otherwise
    pushes m - 1 and m and n loses 1. Two zero tests give a = [m != 0] and
    b = [n != 0]: the marker becomes a and the value m - a, and a test of a
    + b - 2 gives ab, which pushes m (ab * (m - a) + ab) and takes 2ab from
    n + 1."""
    one, x, f = o + AONE, o + AX, o + AF
    t.add(one, 1)
    flag_add(t, o + AV, {x: 1}, o + AT)
    zero_test(t, one)
    clear(t, x)                     # x is m + [m == 0], at least 1
    hand.spend(t, f, {o + AFA: 1})
    flag_add(t, o + AN, {x: 1}, o + AT)
    zero_test(t, one)
    clear(t, x)
    t.nl()
    t.add(o + AK, -1)
    hand.spend(t, o + AFA, {o + AK: 1, o + AV: -1, x: 1})
    hand.spend(t, f, {x: 1})
    t.add(x, -2)
    eq_flag(t, one, o + AFAB)
    t.add(x, 3)                     # 3 when ab is 1, else 1 or 2
    clear(t, x)
    t.nl()
    weighted(t, o + AFAB, o + AV, {o + AV2: 1}, o + AG, o + AT)
    t.add(o + AN, 1)
    hand.spend(t, o + AFAB, {o + AN: -2, o + AK2: 1, o + AV2: 1})
    t.add(one, -1)
    t.nl()


def find_top(t, o):
    """From the frame of the old top at o to that of the new one, one
    element down, the same or one up: n two cells down, then a walk from
    the marker below o, carrying n two cells up each turn, that stops on
    the first marker of 0 from o on, one above the top; n two cells down
    again, and the pointer on the top's marker."""
    move(t, o + AN, {o + AN - 2: 1})
    hand.walk(t, o - 2, lambda: move(t, o - 2 + AN, {o + AN: 1}), 2)
    t.pos = o + 2
    move(t, o + 2 + AN, {o + AN: 1})
    t.at(o)
    t.nl()


def stack_machine():
    """Reads two counts r1 and r2, then records m n until the end of the
    input, and for each computes Ackermann's function A(m, n) r1 * r2
    times, n kept modulo 256, and writes it after each time: the stack
    starts as one element m with n in its frame, and a loop on the top's
    marker makes a step, then finds the top by a walk, until the stack is
    empty and its frame is element 0's."""
    t = Text()
    levels = triples(2)
    o = SM_BASE + 2
    for first, _, _ in levels:
        t.read(first)
    t.nl()

    def run():
        t.add(o + AK, 1)
        copy(t, SM_M, o + AV, SM_T)
        copy(t, SM_N, o + AN, SM_T)
        t.nl()
        t.loop(o, lambda: (am_step(t, o), find_top(t, o)))
        t.pos = SM_BASE
        t.write(SM_BASE + AN)
        clear(t, SM_BASE + AN)
        t.nl()

    def record():
        t.read(SM_N)
        nest(t, levels, run)
    stream(t, SM_M, record)
    return t.text()


def ackermann(m, n):
    """A(m, n) with n modulo 256, by the stack machine's steps, and the
    greatest depth of its stack."""
    stack, depth = [m], 1
    while stack:
        m = stack.pop()
        if m == 0:
            n = (n + 1) & 255
        elif n == 0:
            stack.append(m - 1)
            n = 1
        else:
            stack += [m - 1, m]
            n = (n - 1) & 255
        depth = max(depth, len(stack))
    return n, depth


def stack_machine_model(data):
    r1, r2 = (count(x) for x in data[:2])
    records = data[2:]
    assert records
    out = bytearray()
    for k in range(0, len(records), 2):
        m = records[k]
        n = records[k + 1] if k + 1 < len(records) else 255
        assert m != 255
        result, depth = ackermann(m, n)
        assert SM_BASE + 2 * depth + AG < 10000
        out += bytes((result,)) * (r1 * r2)
    return bytes(out)


def stack_machine_input(check):
    if check:
        # Counts of 2 and 1; m = 0 with n = 0 and 255 (n wraps to 0), n =
        # 0 for m = 1 .. 3, A(1, 254) = 256, which wraps to 0, on a stack
        # 255 elements deep, and a last record whose n is the end of the
        # input, 255 (A(1, 255) wraps to 1).
        records = (0, 0, 0, 255, 1, 0, 2, 0, 3, 0, 1, 254, 2, 3, 3, 3, 2, 60, 1)
        return bytes((2, 1) + records)
    return bytes((20, 10, 3, 6))


# --- many_constants ------------------------------------------------------
# The nest's triples from cell 0, the LCG's cell and its temporary, then
# MC_N cells from MC_BASE, each given its own constant per turn: -20 .. 20
# but 0, each once, in a seeded order; MC_WRITTEN are the ones written.
MC_X, MC_XT, MC_BASE = 12, 13, 14
MC_N = 40
MC_K = random.Random(41).sample([k for k in range(-20, 21) if k], MC_N)
MC_WRITTEN = (0, 13, 26, 39)


def many_constants():
    """Reads four counts a, b, c and d and a byte x, and turns the nest, a
    turns of b * c * d: each of the b * c * d turns adds its constant to
    each of the MC_N cells, the first half of them, then steps x = 5x + 1
    through the temporary, `[->+++++<]>[-<+>]<+`, so that the loop is not
    a plain sum, then the second half. Writes the MC_WRITTEN cells and x
    after each of the a turns."""
    t = Text()
    levels = triples(4)
    cells = [MC_BASE + i for i in range(MC_N)]
    for first, _, _ in levels:
        t.read(first)
    t.read(MC_X)
    t.nl()

    def turn():
        for cell, k in zip(cells[:MC_N // 2], MC_K):
            t.add(cell, k)
        t.nl()
        move(t, MC_X, {MC_XT: 5})
        move(t, MC_XT, {MC_X: 1})
        t.add(MC_X, 1)
        t.nl()
        for cell, k in zip(cells[MC_N // 2:], MC_K[MC_N // 2:]):
            t.add(cell, k)

    def write_cells():
        for i in MC_WRITTEN:
            t.write(cells[i])
        t.write(MC_X)
        t.nl()
    nest(t, levels[:1], lambda: (nest(t, levels[1:], turn), write_cells()))
    return t.text()


def many_constants_model(data):
    """x = 5x + 1 has a period of 256 modulo 256, so a turn of n steps
    takes n % 256 of them."""
    a, b, c, d = (count(x) for x in data[:4])
    x = data[4] if len(data) > 4 else 255
    n = b * c * d
    cells = [0] * MC_N
    out = bytearray()
    for _ in range(a):
        cells = [(v + k * n) & 255 for v, k in zip(cells, MC_K)]
        for _ in range(n % 256):
            x = (5 * x + 1) & 255
        out += bytes(cells[i] for i in MC_WRITTEN) + bytes((x,))
    return bytes(out)


def many_constants_input(check):
    # The check input: a count of 0 (256 turns) and one of 1, 15 turns of
    # the inner three, so that over the 256 outer turns every cell whose
    # constant is odd takes every value, and x left to the end of the
    # input, 255. x goes through all 256 values, 0 among them, on which
    # `[->+++++<]` turns 256 times.
    if check:
        return bytes((0, 1, 3, 5))
    return bytes((8, 255, 255, 255, 7))


PROGRAMS = {
    'binary_counter': (binary_counter, binary_counter_model, binary_counter_input),
    'table_lookup': (table_lookup, table_lookup_model, table_lookup_input),
    'ring_rotation': (ring_rotation, ring_rotation_model, ring_rotation_input),
    'stack_machine': (stack_machine, stack_machine_model, stack_machine_input),
    'many_constants': (many_constants, many_constants_model, many_constants_input),
    'wide_ring': (wide_ring, wide_ring_model, wide_ring_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
