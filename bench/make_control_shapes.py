#!/usr/bin/env python3
"""Writes the control programs of programs/: word_count, collatz, crc8 and
stack_vm, programs whose work is mostly deciding: a state machine over the
bytes of a text with decimal counters, a sequence of 24-bit numbers that
halve or grow by 3n + 1 with carries and borrows, a bitwise checksum kept
as eight bit cells, and a small stack machine whose opcodes, read from the
input, are dispatched one by one by a chain of tests.

As in make_stream_shapes.py, `[` never skips, so a test decides by where
the pointer goes: the zero test of x is `[>]+[<]` on cells z = 0, one = 1,
x, f = 0, started on `one`. eq_flag below turns it into a flag of 0 or 1
and leaves x as it was. A flag is used by loops of flag + 1 turns (one or
two, never 256): what the loop adds is added once or twice and taken back
once, so that it counts flag times. That way a flag also multiplies a
cell: `weighted` adds flag * src by copies of src made flag + 1 times and
one copy taken back. A loop over a byte b that must not turn 256 times
when b is 0 turns b + 1 times instead (256 times for 255 is then right).

    python3 bench/make_control_shapes.py               writes the programs
    python3 bench/make_control_shapes.py input NAME [check]
                                                       writes NAME's input
    python3 bench/make_control_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter below, on the check inputs only)
        on the check and the real inputs and compares its output with a
        Python model of the same computation
"""
import os
import random

import make_hand_shapes as hand
from make_shapes import Text, move, copy
from make_stream_shapes import walk, zero_test, clear, counted

HERE = os.path.dirname(os.path.abspath(__file__))


def eq_flag(t, one, flag):
    """flag (0) gains [x == 0] for x = one + 1, by the zero test on one - 1
    .. one + 2; x keeps its value and f = one + 2 ends 0. Ends on one - 1.
    The test leaves x + [x == 0] and f = [x != 0]: f + 1 turns add 1 to x
    and take 1 from flag, which was given 2."""
    x, f = one + 1, one + 2
    zero_test(t, one)
    t.add(flag, 2)
    t.add(f, 1)
    move(t, f, {x: 1, flag: -1})
    t.add(x, -2)


def flag_add(t, flag, targets, tmp):
    """Adds k * flag to each target (a dict cell -> k) by a move of flag +
    1 turns through tmp (0), so that it never turns 256 times for 0; flag
    keeps its value. Mostly for flags of 0 or 1, but right for any byte."""
    t.add(flag, 1)
    move(t, flag, {**targets, tmp: 1})
    move(t, tmp, {flag: 1})
    t.add(flag, -1)
    for cell, k in targets.items():
        t.add(cell, -k)


def weighted(t, flag, src, targets, g, tmp):
    """Adds k * flag * src to each target: flag + 1 copies of src, counted
    down in g (0), and one taken back; flag and src keep their values."""
    flag_add(t, flag, {g: 1}, tmp)
    t.add(g, 1)

    def turn():
        t.add(g, -1)
        flag_add(t, src, targets, tmp)
    t.loop(g, turn)
    flag_add(t, src, {c: -k for c, k in targets.items()}, tmp)


def drop_flag(t, flag):
    """Clears a flag of 0 or 1 by a loop of one or two turns (any byte by
    byte + 1 turns)."""
    t.add(flag, 1)
    clear(t, flag)


def halve(t, src, half, odd, cnt, p, q):
    """Moves src into half = src // 2 and odd = src % 2 (both 0 before),
    through cnt, p and q (0): src + 1 turns of a toggle p of 1 and 2, each
    turn from 2 to 1 adding 1 to half. After src + 1 turns p is 1 when src
    is odd, half is (src + 1) // 2, and odd = 2 - p is taken from it."""
    hand.spend(t, src, {cnt: 1})
    t.add(cnt, 1)
    t.add(p, 1)

    def turn():
        t.add(cnt, -1)
        move(t, p, {q: -1, half: 1})
        t.add(half, -1)
        t.add(q, 3)
        move(t, q, {p: 1})
    t.loop(cnt, turn)
    t.add(odd, 2)
    move(t, p, {odd: -1})
    flag_add(t, odd, {half: -1}, cnt)


def stream(t, cell, body):
    """`,+[-` body `,+]` on cell: body once per byte until the end of the
    input, where `,` gives 255 (so the data never holds 255)."""
    t.read(cell)
    t.add(cell, 1)

    def turn():
        t.add(cell, -1)
        body()
        t.read(cell)
        t.add(cell, 1)
    t.loop(cell, turn)


# --- word_count ----------------------------------------------------------
# A test frame of five cells (Z, ONE, X, F, E) per decimal digit of three
# counters (lines, words, bytes), least significant first, X the digit;
# the byte read is X of its own frame, with flags for tab, line feed and
# space. NS is [the byte is not a space], S the state: in a word or not.
WZ, WONE, WX, WF, WE = range(5)
WDIGITS = 7


def word_count():
    """Counts the lines, words and bytes of the input until its end, like
    wc: per byte a chain of three tests (9, 10, 32) gives NS, a word starts
    where NS is 1 and the state is 0 (a test of NS - S - 1), and the three
    decimal counters gain their flags, each followed by its carries digit
    to digit (a test of d - 10). Writes the counts as %07d %07d %07d."""
    t = Text()
    byte = 0                          # frame 0..4: the byte and its test
    tab, lf, sp, ns, s, tmp = 5, 6, 7, 8, 9, 10
    start = 11                        # frame 11..15: NS - S - 1
    first = 16

    def digit(counter, i):
        return first + 5 * (WDIGITS * counter + i)
    for counter in range(3):
        for i in range(WDIGITS):
            t.add(digit(counter, i) + WONE, 1)
    t.add(byte + WONE, 1)
    t.add(start + WONE, 1)
    t.nl()

    def one_byte():
        x = byte + WX
        t.add(x, -9)
        eq_flag(t, byte + WONE, tab)
        t.add(x, -1)
        eq_flag(t, byte + WONE, lf)
        t.add(x, -22)
        eq_flag(t, byte + WONE, sp)
        t.add(x, 32)
        clear(t, x)
        t.nl()
        t.add(ns, 1)
        hand.spend(t, tab, {ns: -1})
        hand.spend(t, sp, {ns: -1})
        hand.spend(t, lf, {ns: -1, digit(0, 0) + WX: 1})
        # A word starts where NS - S - 1 is 0.
        sx = start + WX
        flag_add(t, ns, {sx: 1}, tmp)
        flag_add(t, s, {sx: -1}, tmp)
        t.add(sx, -1)
        eq_flag(t, start + WONE, start + WE)
        t.add(sx, 3)
        clear(t, sx)
        hand.spend(t, start + WE, {digit(1, 0) + WX: 1})
        drop_flag(t, s)
        hand.spend(t, ns, {s: 1})
        t.add(digit(2, 0) + WX, 1)
        t.nl()
        for counter in range(3):
            for i in range(WDIGITS - 1):
                d, up = digit(counter, i), digit(counter, i + 1)
                t.add(d + WX, -10)
                eq_flag(t, d + WONE, d + WE)
                t.add(d + WX, 10)
                hand.spend(t, d + WE, {d + WX: -10, up + WX: 1})
            t.nl()
    stream(t, byte + WX, one_byte)
    t.nl()
    for counter in range(3):
        for i in reversed(range(WDIGITS)):
            x = digit(counter, i) + WX
            t.add(x, 48)
            t.write(x)
        t.add(tmp, 10 if counter == 2 else 32)
        t.write(tmp)
        clear(t, tmp)
    return t.text()


def word_count_model(data):
    assert 255 not in data
    lines = data.count(b'\n')
    words, inside = 0, False
    for c in data:
        space = c in (9, 10, 32)
        words += not space and not inside
        inside = not space
    assert len(data) < 10 ** WDIGITS
    return b'%07d %07d %07d\n' % (lines, words, len(data))


def word_count_input(check):
    rng = random.Random(11)
    if check:
        # Bytes 0..254, runs of spaces, a text that starts and ends in a
        # word, 8, 11 and 31 and 33 beside the spaces, counts that carry.
        data = bytes(range(255)) + b'  \t\n\nword\tx  y\n' + bytes((8, 11, 31, 33, 9, 10, 32))
        data += b''.join(rng.choice((b'ab', b'c', b' ', b'\n', b'\t', b'de!')) for _ in range(1200))
        return b'start' + data + b'end'
    words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz,.;') for _ in range(rng.randint(1, 9)))
             for _ in range(5000)]
    out = []
    size = 0
    while size < 6000000:
        w = rng.choice(words)
        sep = rng.choice((b' ', b' ', b' ', b' ', b'  ', b'\n', b'\t', b' \n'))
        out.append(w + sep)
        size += len(w) + len(sep)
    return b''.join(out)


# --- collatz -------------------------------------------------------------
# The number as three bytes N0 N1 N2 (low first), each X of a test frame
# Z ONE X F at CF0, CF1, CF2, with cells for the halves, the odd bits and
# the 3h + 2 step around them.
CZ, CONE, CX, CF = range(4)


def collatz():
    """Reads records 1 n0 n1 n2 until a 0 and writes, for each start n
    (24-bit, at least 2), the number of steps to 1 mod 256, where an odd
    n takes two at once: n -> (3n + 1) / 2. Each step halves the three
    bytes by toggles (h and the odd bits o), takes n' = h + 128 * o one
    byte up, and for an odd n adds 2 * o0 * h + 2 byte by byte with a test
    for the carry on every 1 added; then a test of n == 1 decides."""
    t = Text()
    mark, steps, cont, tmp, g, p, q, cnt = range(8)
    frames = (8, 12, 16)              # N0 N1 N2 in test frames
    half = (20, 21, 22)
    odd = (23, 24, 25)
    prod = (26, 27, 28)
    kcs, bw, eq = (29, 30), 31, 39
    one_frame = 32                    # X = e0 + e1 + e2 - 3
    e = (36, 37, 38)
    n = [f + CX for f in frames]
    for f in frames + (one_frame,):
        t.add(f + CONE, 1)
    t.nl()

    def add_byte(i, src):
        """N += src << 8i, src kept, with carries to the top byte: src + 1
        turns of 1 added and tested, then 1 taken back with a test for the
        borrow; the carries counted in kc go one byte up the same way."""
        if i == 2:
            flag_add(t, src, {n[2]: 1}, tmp)
            return
        flag_add(t, src, {cnt: 1}, tmp)
        t.add(cnt, 1)
        kc = kcs[i]

        def turn():
            t.add(cnt, -1)
            t.add(n[i], 1)
            eq_flag(t, frames[i] + CONE, eq)
            hand.spend(t, eq, {kc: 1})
        t.loop(cnt, turn)
        eq_flag(t, frames[i] + CONE, bw)
        hand.spend(t, bw, {kc: -1})
        t.add(n[i], -1)
        t.nl()
        # The carry (0 or 1), counted in a cell of each byte, goes up.
        add_byte(i + 1, kc)
        drop_flag(t, kc)

    def step():
        t.add(cont, -1)
        for i in range(3):
            halve(t, n[i], half[i], odd[i], cnt, p, q)
            t.nl()
        for i in range(3):
            hand.spend(t, half[i], {n[i]: 1})
        flag_add(t, odd[1], {n[0]: 128}, tmp)
        flag_add(t, odd[2], {n[1]: 128}, tmp)
        drop_flag(t, odd[1])
        drop_flag(t, odd[2])
        t.nl()
        # odd: n' = h + 2 * (h + 1), counted as two steps
        for i in range(3):
            weighted(t, odd[0], n[i], {prod[i]: 1}, g, tmp)
        for i in range(3):
            add_byte(i, prod[i])
            add_byte(i, prod[i])
            t.add(prod[i], 1)
            clear(t, prod[i])
            t.nl()
        add_byte(0, odd[0])
        add_byte(0, odd[0])
        hand.spend(t, odd[0], {steps: 1})
        t.add(steps, 1)
        t.nl()
        # cont = [n != 1]
        t.add(n[0], -1)
        for i in range(3):
            eq_flag(t, frames[i] + CONE, e[i])
        t.add(n[0], 1)
        ox = one_frame + CX
        for i in range(3):
            hand.spend(t, e[i], {ox: 1})
        t.add(ox, -3)
        t.add(cont, 1)
        eq_flag(t, one_frame + CONE, eq)
        hand.spend(t, eq, {cont: -1})
        t.add(ox, 3)
        clear(t, ox)
        t.nl()

    def record():
        t.add(mark, -1)
        for i in range(3):
            t.read(n[i])
        t.add(cont, 1)
        t.nl()
        t.loop(cont, step)
        t.write(steps)
        clear(t, steps)
        # n is 1 now
        t.add(n[0], -1)
        t.read(mark)
    t.read(mark)
    t.loop(mark, record)
    return t.text()


def collatz_steps(n):
    s = 0
    while n != 1:
        if n % 2:
            n = (3 * n + 1) // 2
            s += 2
        else:
            n //= 2
            s += 1
        assert n < 1 << 24
    return s


def collatz_model(data):
    assert len(data) % 4 == 1 and data[-1] == 0
    out = []
    for k in range(0, len(data) - 1, 4):
        assert data[k] == 1
        n = data[k + 1] | data[k + 2] << 8 | data[k + 3] << 16
        assert n >= 2
        out.append(collatz_steps(n) % 256)
    return bytes(out)


def collatz_records(starts):
    return b''.join(bytes((1, s & 255, s >> 8 & 255, s >> 16)) for s in starts) + b'\0'


def collatz_input(check):
    rng = random.Random(12)
    if check:
        # Carries and borrows at every byte: starts at 255, 256, 65534 (its
        # numbers pass 2^23), 65536 and 0xfffe00, 8388609, and the
        # shortest, 2 and 3.
        return collatz_records([2, 3, 4, 7, 27, 255, 256, 257, 511, 703, 65533, 65534, 65536, 65537,
                                65791, 8388609, 0xfffe00])
    return collatz_records(rng.randint(2, 20000) for _ in range(12000))


# --- crc8 ----------------------------------------------------------------
# The CRC as eight bit cells, each X of a test frame Z ONE X F E; the byte
# read is split into bit cells D0..D7 by halvings.
KZ, KONE, KX, KF, KE = range(5)
CRC_POLY = 0x07


def crc8():
    """CRC-8 (polynomial x^8 + x^2 + x + 1, no reflection, start 0) of the
    input until its end, written after each byte: per byte eight halvings
    split it into bits, then per bit, most significant first, the feedback
    f = b7 xor d (a test of b7 - d), a shift of the bit cells by moves and
    an xor of f into the bits of the polynomial (a test of b - f each)."""
    t = Text()
    byte, fb, tmp, cnt, p, q, out = range(7)
    data = list(range(7, 15))
    halfc = 15
    first = 16
    bit = [first + 5 * i for i in range(8)]
    for b in bit:
        t.add(b + KONE, 1)
    t.nl()

    def xor_into(i, f):
        # b = 1 - [b - f == 0]
        x = bit[i] + KX
        flag_add(t, f, {x: -1}, tmp)
        eq_flag(t, bit[i] + KONE, bit[i] + KE)
        flag_add(t, f, {x: 1}, tmp)
        drop_flag(t, x)
        t.add(x, 1)
        hand.spend(t, bit[i] + KE, {x: -1})

    def one_byte():
        for j in range(8):
            halve(t, byte if j == 0 else halfc, halfc if j == 0 else tmp, data[j], cnt, p, q)
            if j:
                hand.spend(t, tmp, {halfc: 1})
        t.nl()
        for j in reversed(range(8)):
            d = data[j]
            # fb = b7 xor d
            x7 = bit[7] + KX
            flag_add(t, d, {x7: -1}, tmp)
            eq_flag(t, bit[7] + KONE, bit[7] + KE)
            flag_add(t, d, {x7: 1}, tmp)
            drop_flag(t, d)
            t.add(fb, 1)
            hand.spend(t, bit[7] + KE, {fb: -1})
            drop_flag(t, x7)
            for i in range(7, 0, -1):
                hand.spend(t, bit[i - 1] + KX, {bit[i] + KX: 1})
            for i in range(8):
                if CRC_POLY >> i & 1:
                    xor_into(i, fb)
            drop_flag(t, fb)
            t.nl()
        for i in range(8):
            flag_add(t, bit[i] + KX, {out: 1 << i}, tmp)
        t.write(out)
        for i in range(8):
            flag_add(t, bit[i] + KX, {out: -(1 << i)}, tmp)
        t.nl()
    stream(t, byte, one_byte)
    return t.text()


def crc8_model(data):
    assert 255 not in data
    crc, out = 0, bytearray()
    for c in data:
        crc ^= c
        for _ in range(8):
            crc = (crc << 1 ^ CRC_POLY if crc & 128 else crc << 1) & 255
        out.append(crc)
    return bytes(out)


def crc8_input(check):
    rng = random.Random(13)
    if check:
        return bytes(range(255)) + bytes(rng.randrange(255) for _ in range(200)) + b'\0\0\x80\x01'
    return bytes(rng.randrange(255) for _ in range(1500000))


# --- stack_vm ------------------------------------------------------------
# Elements of VW cells: element 0 the home, 1..L the program (P = 1, A = 1
# while the instruction is still to run in this pass, OP the opcode), then
# a separator (A = 1, P = B = 0), then VCAP stack elements (B = 1; A = 1
# where the stack holds a value V; ONE for the test frame Z ONE X F of the
# opcode, flags F1..F8, G, T, D, E for the arithmetic). The opcode is
# carried in C from its element to the first free stack element by a walk
# on A, decoded and done there; scans on B and A bring the pointer back.
VP, VA, VB, VOP, VC, VV, VT, VZ, VONE, VX, VFL, VG = range(12)
VFLAGS = list(range(12, 20))
VD, VE = 20, 21
VW = 22
VCAP = 12
PUSH1, DUP, OVER, ADD, SUB, SWAP, DROP, INC = range(1, 9)


def stack_vm():
    """Reads a program of opcodes 1..8 ending in a 0, then r1 and r2, and
    runs the program r1 * r2 times, writing the top of the stack after each
    run. Each instruction: its opcode is carried to the stack's top,
    a chain of decrements and zero tests gives a flag per opcode, and every
    opcode's change to the top three stack elements is made weighted by its
    flag (products by `weighted`). The stack starts as two zeros."""
    t = Text()
    W = VW
    r1, r2, rt, rc = 12, 13, 14, 15
    t.read(W + VOP)

    def read_op():
        t.add(W + VP, 1)
        t.add(W + VA, 1)
        t.read(2 * W + VOP)
    hand.walk(t, W + VOP, read_op, W)
    t.pos = VOP                       # the separator
    t.nl()
    t.add(VA, 1)
    for j in range(1, VCAP + 1):
        t.add(j * W + VB, 1)
        t.add(j * W + VONE, 1)
        if j <= 2:
            t.add(j * W + VA, 1)
    t.nl()
    hand.scan(t, VP, -W)
    t.pos = VP                        # home
    t.read(r1)
    t.read(r2)
    t.nl()

    def back_to_separator():
        hand.scan(t, VB, -W)
        t.pos = VB

    def execute():
        # In the frame of the first free stack element.
        move(t, VC, {VX: 1})
        for v, f in enumerate(VFLAGS, 1):
            t.add(VX, -1)
            eq_flag(t, VONE, f)
        t.add(VX, 8)
        clear(t, VX)
        t.nl()
        f = dict(zip(range(1, 9), VFLAGS))
        a, b = VV - W, VV - 2 * W
        flag_add(t, f[PUSH1], {VV: 1, VA: 1}, VT)
        weighted(t, f[DUP], a, {VV: 1}, VG, VT)
        flag_add(t, f[DUP], {VA: 1}, VT)
        weighted(t, f[OVER], b, {VV: 1}, VG, VT)
        flag_add(t, f[OVER], {VA: 1}, VT)
        t.nl()
        weighted(t, f[ADD], a, {b: 1}, VG, VT)
        weighted(t, f[SUB], a, {b: -1}, VG, VT)
        t.nl()
        flag_add(t, a, {VD: 1}, VT)
        flag_add(t, b, {VD: -1}, VT)
        weighted(t, f[SWAP], VD, {b: 1, a: -1}, VG, VT)
        drop_flag(t, VD)
        t.nl()
        pop = VC
        for op in (ADD, SUB, DROP):
            flag_add(t, f[op], {pop: 1}, VT)
        weighted(t, pop, a, {VE: 1}, VG, VT)
        hand.spend(t, VE, {a: -1})
        flag_add(t, pop, {VA - W: -1}, VT)
        drop_flag(t, pop)
        flag_add(t, f[INC], {a: 1}, VT)
        for flag in VFLAGS:
            drop_flag(t, flag)
        t.nl()

    def instruction():
        # In the frame of the instruction.
        t.add(VA, -1)
        copy(t, VOP, VC, VT)
        t.at(VA)
        hand.walk(t, VA, lambda: move(t, VC, {W + VC: 1}), W)
        t.nl()
        execute()
        back_to_separator()
        hand.scan(t, VA, -W)
        t.pos = VA

    def run():
        t.at(W + VP)
        t.pos = VP
        walk(t, VP, instruction, W)
        # On the separator: A = 1 again for the whole program.
        t.at(VP)
        t.emit('[' + '<' * W + '>' * (VA - VP) + '+' + '<' * (VA - VP) + ']')
        t.pos = VP
        t.add(VA, -1)
        t.nl()
        t.at(W + VA)
        hand.scan(t, W + VA, W)
        t.pos = VA
        t.write(VV - W)
        back_to_separator()
        hand.scan(t, VP, -W)
        t.pos = VP
        t.nl()
    counted(t, r1, r2, rt, rc, run)
    return t.text()


def stack_vm_run(program, runs):
    stack, out = [0, 0], bytearray()
    for _ in range(runs):
        for op in program:
            if op == PUSH1:
                stack.append(1)
            elif op == DUP:
                stack.append(stack[-1])
            elif op == OVER:
                stack.append(stack[-2])
            elif op == ADD:
                a = stack.pop()
                stack[-1] = (stack[-1] + a) % 256
            elif op == SUB:
                a = stack.pop()
                stack[-1] = (stack[-1] - a) % 256
            elif op == SWAP:
                stack[-1], stack[-2] = stack[-2], stack[-1]
            elif op == DROP:
                stack.pop()
            elif op == INC:
                stack[-1] = (stack[-1] + 1) % 256
            assert 2 <= len(stack) <= VCAP - 1
        out.append(stack[-1])
    return bytes(out)


def stack_vm_model(data):
    program, rest = data.split(b'\0', 1)
    assert len(rest) == 2 and set(program) <= set(range(1, 9))
    assert (len(program) + VCAP + 3) * VW <= 10000
    return stack_vm_run(program, rest[0] * rest[1])


def stack_vm_program(rng, length, floor=2):
    """A program of `length` opcodes that keeps floor to VCAP - 1 values on
    the stack and ends with as many as it started with (floor)."""
    ops, depth = [], floor
    for left in range(length, 0, -1):
        choices = []
        if depth + 1 <= VCAP - 1 and depth + 1 - floor <= left - 1:
            choices += [PUSH1, DUP, OVER]
        if depth - floor <= left - 1:
            choices += [SWAP, INC]
        if depth > floor:
            choices += [ADD, SUB, DROP]
        if depth - floor == left:
            choices = [ADD, SUB, DROP]
        op = rng.choice(choices)
        ops.append(op)
        depth += 1 if op in (PUSH1, DUP, OVER) else -1 if op in (ADD, SUB, DROP) else 0
    assert depth == floor
    return bytes(ops)


def stack_vm_stretch(rng, length):
    """Stack (x, y) to (x + y + u, x), where u is made from x alone, so
    that the runs go round a long cycle: OVER PUSH1, random opcodes that
    keep these two and leave two values, added into y, and OVER ADD SWAP."""
    return (bytes((OVER, PUSH1)) + stack_vm_program(rng, length, 4)
            + bytes((ADD, ADD, OVER, ADD, SWAP)))


def stack_vm_input(check):
    rng = random.Random(19)
    if check:
        # Every opcode once, in an order that keeps two values, then more.
        program = bytes(range(1, 9)) + stack_vm_stretch(rng, 25) + stack_vm_stretch(rng, 30)
        return program + b'\0' + bytes((3, 7))
    program = b''.join(stack_vm_stretch(rng, 43) for _ in range(6))
    return program + b'\0' + bytes((100, 100))


PROGRAMS = {
    'word_count': (word_count, word_count_model, word_count_input),
    'collatz': (collatz, collatz_model, collatz_input),
    'crc8': (crc8, crc8_model, crc8_input),
    'stack_vm': (stack_vm, stack_vm_model, stack_vm_input),
}


def plain_walk(text, data):
    """A plain interpreter of the dialect: runs of + - and < > taken at
    once, `[` a mark, `]` a jump back to its mark while the cell is not 0;
    a 10000-cell tape, 255 at the end of the input."""
    code, marks = [], []
    for c in text:
        if c in '+-':
            d = 1 if c == '+' else -1
            if code and code[-1][0] == 0:
                code[-1][1] += d
            else:
                code.append([0, d])
        elif c in '<>':
            d = 1 if c == '>' else -1
            if code and code[-1][0] == 1:
                code[-1][1] += d
            else:
                code.append([1, d])
        elif c == '[':
            marks.append(len(code))
            code.append([4, 0])       # a mark: nothing to do
        elif c == ']':
            code.append([2, marks.pop() + 1])
        elif c == ',':
            code.append([3, 0])
        elif c == '.':
            code.append([5, 0])
        else:
            assert c in ' \n', repr(c)
    assert not marks
    ops = [c[0] for c in code]
    args = [c[1] for c in code]
    tape, p, pc, at, out = bytearray(10000), 0, 0, 0, bytearray()
    end = len(code)
    while pc < end:
        op = ops[pc]
        if op == 0:
            tape[p] = (tape[p] + args[pc]) & 255
        elif op == 1:
            p += args[pc]
            if not 0 <= p < 10000:
                raise RuntimeError('pointer off the tape')
        elif op == 2:
            if tape[p]:
                pc = args[pc]
                continue
        elif op == 3:
            tape[p] = data[at] if at < len(data) else 255
            at += 1
        elif op == 5:
            out.append(tape[p])
        pc += 1
    return bytes(out)


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
