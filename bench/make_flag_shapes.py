#!/usr/bin/env python3
"""Writes the flag programs of programs/: mod_counters, flag_counter,
mod_moves, two_way_tests, dispatch_tests and nested_tests, programs whose
hot loops are "if" constructs made of short zero tests that change cells
between their two scans: counters modulo 3, 5 and 7 reset by such tests, a
decimal counter whose carries they find, counters modulo d for every d from
a byte down to 1, whose resets are move loops inside the test, four
counters tested with a stride of 2, two rightwards and two leftwards,
opcodes from the input dispatched by a chain of tests of both directions
and strides 1 and 3, and a test with a stride of 8 whose block holds a
test of one cell on from its stop.

`[` never skips, so a program decides by where the pointer goes. The zero
test of make_hand_shapes.py, `[>]+[<]`, changes one cell between its
scans; these tests change several, from where the first scan stopped:

    z x e ..   `[>]` B `[<]` from z = 0, with e = 0: the scan stops on x
               when x is 0 and on e when it is not. B, code that ends
               where it began, changes the cell k on from that stop: x + k
               when x was 0, x + k + 1 when it was not. The scan back stops
               on z either way (passing x when x is not 0, which B leaves
               alone then).

So B is the "then" on x, x + 1, .. and the "else" on the same cells one
further on: a flag two cells on (`>>+<<`) tells the two cases apart, x + 2
gaining 1 when x was 0 and x + 3 when it was not, and what B adds at the
stop lands in x or in e. A cell that only one case needs is cleared after
the test by `+[-]` or `-[+]`: it holds 0 or what B added, so the loop turns
once or a few times, never 256. B may hold a move loop:
`[>]>>[-<<+>>]<<[<]` moves x + 2 into x when x is 0 and x + 3 into e when
it is not. The same holds with a stride s, `[>>]` B `[<<]` on z, x, e, ..
every s cells, and leftwards, `[<]` B `[>]` from a 0 after x.

    python3 bench/make_flag_shapes.py               writes the programs
    python3 bench/make_flag_shapes.py input NAME [check]
                                                    writes NAME's input
    python3 bench/make_flag_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import random

import make_hand_shapes as hand
from make_shapes import Text, move, copy, nest, triples
from make_stream_shapes import clear
from make_control_shapes import plain_walk


def block(adds, moved=None):
    """B above, relative to the stop (cell 0): the move loop of `moved`
    (src, {dst: k}) if any, then the adds (a dict cell -> k); it ends on
    cell 0."""
    b = Text()
    if moved is not None:
        move(b, *moved)
    for cell, k in adds.items():
        b.add(cell, k)
    b.at(0)
    return b.text().strip()


def steps(k):
    return ('>' if k > 0 else '<') * abs(k)


def flag_test(t, z, code, step=1):
    """The zero test of x = z + step with the block `code` between its
    scans `[>]` and `[<]`, or `[>>]` and `[<<]` for a step of 2, `[<]` and
    `[>]` for -1; it starts and ends on z."""
    t.at(z)
    t.emit('[' + steps(step) + ']' + code + '[' + steps(-step) + ']')


def drop(t, cell, k):
    """Clears a cell that holds 0 or k: `+[-]` for small k, `-[+]` for k
    near 256, so that the loop turns once for 0 and at most 129 times."""
    k %= 256
    t.at(cell)
    t.emit('-[+]' if k > 128 else '+[-]')


def count(b):
    """A counter loop entered with b turns b times, 256 for 0."""
    return b or 256


# --- mod_counters --------------------------------------------------------
# The three counts of the nest are triples (first, count, temporary) from
# cell 0; each counter has a frame z x e f g from MC_BASE: x the counter,
# e the stop of the "else" case, f and g the counts of the two flags.
MC_BASE = 9
MC_COUNTERS = ((3, -1), (5, 1), (7, -1))     # modulus, step


def mod_counters():
    """Reads three counts and turns their nest, n = a * b * c turns; each
    turn steps three counters, modulo 3, 5 and 7, each by a zero test. A
    counter stepped by -1 holds d - (i mod d) after i steps, 1 .. d, and
    its test adds d when it reaches 0; one stepped by +1 holds (i mod d) -
    d, -d .. -1, and its test takes d when it reaches 0. The test's flag
    two cells on counts the resets in f and the other steps in g, and e,
    which holds the d added or taken when the counter was not 0, is cleared
    by `+[-]` or `-[+]`. Writes x, f and g of each counter."""
    t = Text()
    levels = triples(3)
    frames = [MC_BASE + 5 * i for i in range(3)]
    for first, _, _ in levels:
        t.read(first)
    for z, (d, step) in zip(frames, MC_COUNTERS):
        t.add(z + 1, d if step < 0 else -d)
    t.nl()

    def turn():
        for z, (d, step) in zip(frames, MC_COUNTERS):
            t.add(z + 1, step)
            flag_test(t, z, block({0: -step * d, 2: 1}))
            drop(t, z + 2, -step * d)
        t.nl()
    nest(t, levels, turn)
    for z in frames:
        for cell in (z + 1, z + 3, z + 4):
            t.write(cell)
    return t.text()


def mod_counters_model(data):
    a, b, c = data
    n = count(a) * count(b) * count(c)
    out = bytearray()
    for d, step in MC_COUNTERS:
        x = d - n % d if step < 0 else n % d - d
        out += bytes((x & 255, n // d & 255, (n - n // d) & 255))
    return bytes(out)


def mod_counters_input(check):
    # The check input: a count of 1, and flag counts past 256.
    return bytes((7, 1, 255)) if check else bytes((255, 255, 255))


# --- flag_counter --------------------------------------------------------
# The nest's triples from cell 0, a cell for the line feed, then a frame
# z v e c of four cells per digit from FC_BASE, lowest digit first: v the
# digit d as d - 10, c its carry out, set by its test. The cell after c,
# where the test's flag lands when v is not 0, is the next digit's z; after
# the top digit's c, a cell of its own.
FC_BASE = 10
FC_DIGITS = 6


def flag_counter():
    """Reads three counts a, b and c and the six digits of a number, most
    significant first, and adds 1 to the number a * b * c times: a turns
    of b * c. Per increment each digit is tested in turn: when v is 0 (the
    digit became 10) the test takes 10 from v and sets c, otherwise it
    takes 10 from e and sets the next z; e is cleared by `-[+]` and the
    next z by `+[-]`, and c is spent into the next digit's v. The top
    digit's c counts the times the number passed 999999. Writes the number
    in decimal with a line feed after each of the a turns, and at the end
    that count as a byte."""
    t = Text()
    levels = triples(3)
    lf = 9
    frames = [FC_BASE + 4 * k for k in range(FC_DIGITS)]
    for first, _, _ in levels:
        t.read(first)
    for z in reversed(frames):
        t.read(z + 1)
        t.add(z + 1, -10)
    t.nl()

    def increment():
        t.add(frames[0] + 1, 1)
        for k, z in enumerate(frames):
            flag_test(t, z, block({0: -10, 2: 1}))
            drop(t, z + 2, -10)
            drop(t, z + 4, 1)
            if k + 1 < FC_DIGITS:
                hand.spend(t, z + 3, {z + 5: 1})
        t.nl()

    def write_number():
        for z in reversed(frames):
            t.add(z + 1, 58)
            t.write(z + 1)
            t.add(z + 1, -58)
        t.add(lf, 10)
        t.write(lf)
        t.add(lf, -10)
        t.nl()
    # The nest by hand: the number is written after each turn of a.
    (a, ca, ta), inner = levels[0], levels[1:]
    copy(t, a, ca, ta)

    def outer():
        nest(t, inner, increment)
        write_number()
        t.add(ca, -1)
    t.loop(ca, outer)
    t.write(frames[-1] + 3)
    return t.text()


def flag_counter_model(data):
    a, b, c = (count(x) for x in data[:3])
    digits = data[3:]
    assert len(digits) == FC_DIGITS and all(x < 10 for x in digits)
    number = int(''.join(map(str, digits)))
    out = bytearray()
    for _ in range(a):
        number += b * c
        out += b'%06d\n' % (number % 10 ** FC_DIGITS)
    return bytes(out) + bytes((number // 10 ** FC_DIGITS & 255,))


def flag_counter_input(check):
    # The check input: a count of 1, and 255 increments at a time from
    # 999490, carrying into every digit and past the top to 000000 on the
    # second turn, then into the hundreds and thousands.
    if check:
        return bytes((6, 1, 255, 9, 9, 9, 4, 9, 0))
    return bytes((150, 255, 255, 0, 0, 0, 0, 0, 0))


# --- mod_moves -----------------------------------------------------------
# d counts down at cell 0; the counts of the nest are the triples from 1,
# T a temporary; the frame z x e s j h k from MM_BASE: x counts down from
# d and s up from 0, j is 1 (the "else" case's move loop moves it into e,
# so that it turns once), h and k the counts of the two flags.
MM_T, MM_BASE = 10, 11


def mod_moves():
    """Reads D (1 .. 255) and three counts n1, n2 and n3, and for d = D ..
    1 counts modulo d for n = n1 * n2 * n3 steps: each step takes 1 from x
    and adds 1 to s, and the zero test of x moves s back into x when x is
    0 (x is d again and s is 0), and otherwise moves j into e. Its flag four
    cells on counts the resets in h and the other steps in k; e is cleared
    by `+[-]`, and j by `+[-]+`, which sets it to 1 again. Writes s, that
    is n mod d, for each d, then h and k."""
    t = Text()
    d = 0
    levels = triples(3, 1)
    z = MM_BASE
    x, e, s, j, h, k = range(z + 1, z + 7)
    t.read(d)
    for first, _, _ in levels:
        t.read(first)
    t.add(j, 1)
    t.nl()

    def step():
        t.add(x, -1)
        t.add(s, 1)
        flag_test(t, z, block({4: 1}, (2, {0: 1})))
        drop(t, e, 1)
        drop(t, j, 1)
        t.add(j, 1)
        t.nl()

    def one_d():
        copy(t, d, x, MM_T)
        t.nl()
        nest(t, levels, step)
        t.write(s)
        clear(t, x)
        drop(t, s, 1)
        t.add(d, -1)
    t.loop(d, one_d)
    t.write(h)
    t.write(k)
    return t.text()


def mod_moves_model(data):
    top, n1, n2, n3 = data
    assert 1 <= top
    n = count(n1) * count(n2) * count(n3)
    resets = sum(n // d for d in range(1, top + 1))
    counts = bytes((resets & 255, (top * n - resets) & 255))
    return bytes(n % d for d in range(top, 0, -1)) + counts


def mod_moves_input(check):
    # The check input: d from 20 down to 1 with n = 255, so that d = 1, 3,
    # 5, 15 and 17 divide n and d = 2 does not; a count of 1; flag counts
    # past 256.
    return bytes((20, 3, 1, 85)) if check else bytes((255, 3, 255, 255))


# --- two_way_tests -------------------------------------------------------
# The nest's triples from cell 0; four frames z x e f g with a stride of 2,
# each from its z on in the direction of its test: two rightwards, on the
# even and the odd cells side by side (z = 10 and 11, g = 18 and 19), and
# two leftwards (z = 29 and 28, g = 21 and 20). x is the counter, e the
# stop of the "else" case, f and g the counts of the two flags.
TW_COUNTERS = ((10, 2, 3), (11, 2, 4), (29, -2, 5), (28, -2, 7))   # z, step, modulus


def two_way_tests():
    """Reads three counts and turns their nest, n = a * b * c turns; each
    turn takes 1 from four counters, modulo 3 and 4 tested rightwards
    (`[>>]+++>>>>+<<<<[<<]`) and 5 and 7 leftwards (`[<<]+++++<<<<+>>>>[>>]`).
    A counter holds d - (i mod d) after i steps, 1 .. d; its test adds d at
    the stop, to x when x is 0 and to e when it is not, and a flag four
    cells on from there, which counts the resets in f and the other steps
    in g; e is cleared by `+[-]`. The loop holds two tests each way, so its
    pointer comes back whatever layout the tests find. Writes x, f and g of
    each counter."""
    t = Text()
    levels = triples(3)
    for first, _, _ in levels:
        t.read(first)
    for z, step, d in TW_COUNTERS:
        t.add(z + step, d)
    t.nl()

    def turn():
        for z, step, d in TW_COUNTERS:
            t.add(z + step, -1)
            flag_test(t, z, block({0: d, 2 * step: 1}), step)
            drop(t, z + 2 * step, d)
        t.nl()
    nest(t, levels, turn)
    for z, step, _ in TW_COUNTERS:
        for k in (1, 3, 4):
            t.write(z + k * step)
    return t.text()


def two_way_tests_model(data):
    a, b, c = data
    n = count(a) * count(b) * count(c)
    out = bytearray()
    for _, _, d in TW_COUNTERS:
        out += bytes(((d - n % d) & 255, n // d & 255, (n - n // d) & 255))
    return bytes(out)


def two_way_tests_input(check):
    # The check input: a count of 0 (256 turns) and one of 1, n = 2304, so
    # that 3 and 4 divide n and 5 and 7 do not; flag counts past 256.
    return bytes((0, 1, 9)) if check else bytes((255, 255, 255))


# --- dispatch_tests ------------------------------------------------------
# R the byte read, G 1 + that byte (0 at the end of the input, whose 255
# wraps it), X the opcode. The test of opcode k + 1 with direction r and
# stride s has its z at X - rs and its "else" stop at X + rs, and its flag
# lands on X + 2rs when the opcode is k + 1 and on X + 3rs when it is not.
# The last of these for the first two tests are the z of the last two, so
# they are cleared; the last two keep theirs.
DT_R, DT_G, DT_X = 0, 1, 20
DT_TESTS = ((1, 1), (-1, 1), (1, 3), (-1, 3))   # direction, stride


def dispatch_tests():
    """Reads bytes until the end of the input: each byte is moved into X
    and G (so G is 0 at the end, and the loop on G turns once more), and X
    is dispatched by a chain of four zero tests, `[>]`, `[<]`, `[>>>]` and
    `[<<<]`, each taking 1 from X first, so that the k-th finds X = 0 for
    opcode k + 1. The test's block adds 4 at the stop, to X when it is 0
    (later tests then see 3, 2, 1) and to the "else" stop, cleared by
    `+[-]`, when it is not, and a flag two strides on: it counts the
    opcode in its own counter, or the other bytes. X ends as the opcode
    (any other byte b as b - 4) and is cleared by `[-]`. Bytes other than
    1 .. 4 count as no opcode; a 0 turns the move loop 256 times and a 255
    ends the stream. Writes the counts of the four opcodes, then those of
    the other rounds for the last two tests."""
    t = Text()
    x = DT_X
    t.add(DT_G, 1)

    def round_():
        clear(t, DT_G)
        t.add(DT_G, 1)
        t.read(DT_R)
        move(t, DT_R, {x: 1, DT_G: 1})
        t.nl()
        for k, (r, s) in enumerate(DT_TESTS):
            t.add(x, -1)
            flag_test(t, x - r * s, block({0: 4, 2 * r * s: 1}), r * s)
            drop(t, x + r * s, 4)
            if k < 2:
                drop(t, x + 3 * r * s, 1)
            t.nl()
        clear(t, x)
    t.loop(DT_G, round_)
    for r, s in DT_TESTS:
        t.write(x + 2 * r * s)
    for r, s in DT_TESTS[2:]:
        t.write(x + 3 * r * s)
    return t.text()


def dispatch_tests_model(data):
    end = data.index(255) if 255 in data else len(data)
    ops = data[:end]
    hits = [ops.count(k) for k in range(1, 5)]
    rounds = len(ops) + 1           # and the one that read the end
    return bytes(h & 255 for h in hits) + bytes((rounds - h) & 255 for h in hits[2:])


def dispatch_tests_input(check):
    rng = random.Random(23)
    if check:
        # Every opcode, a run of 300 of one (its count passes 256), a 0
        # and bytes past 4, then opcodes at random, and no 255: the stream
        # ends at the end of the input.
        ops = bytes((1, 2, 3, 4)) + bytes((2,)) * 300 + bytes((0, 5, 6, 128, 254, 3))
        return ops + bytes(rng.randint(1, 4) for _ in range(600)) + bytes((4, 4, 1))
    return bytes(rng.choices(range(1, 5), k=8000000))


# --- nested_tests --------------------------------------------------------
# The nest's triples from cell 0; three counters at X, X + 2 and X + 10 (a,
# b and c, modulo 3, 5 and 7). The outer test has its z at X - 8, x = a
# and its "else" stop at X + 8; its block makes a test from one cell on
# from the stop, of b (z X + 1, flags X + 6 and X + 7) when a is 0 and of c
# (z X + 9, flags X + 14 and X + 15) when it is not. Then a is tested
# leftwards from X + 1 (e X - 1, flags X - 2 and X - 3), b and c rightwards
# from X + 1 and X + 9 (e X + 3 and X + 11, flags X + 4, X + 5 and X + 12,
# X + 13).
NT_X = 20
NT_COUNTERS = ((NT_X, -1, 3), (NT_X + 2, 1, 5), (NT_X + 10, 1, 7))   # x, step, modulus


def nested_tests():
    """Reads three counts and turns their nest, n = a * b * c turns; each
    turn takes 1 from three counters, a, b and c modulo 3, 5 and 7, then
    makes a zero test of a with a stride of 8 (`[>>>>>>>>]` .. `[<<<<<<<<]`)
    whose block moves one cell on from its stop and makes a zero test of
    one cell there (`>[>]>>>>+<<<<[<]<`): of b when a is 0, of c when it is
    not, its flag four cells on counting the four cases. Then each counter
    is reset by a zero test of its own whose block adds d at the stop and a
    flag two cells on, a leftwards and b and c rightwards, and the d left
    past it is cleared by `+[-]`. The tests of a and b start from the same
    0, and the block of the outer test adds nothing at its stops, so a
    stays as it was for its own test. Writes x and the two flags of each
    counter, then the four flags of the nested test."""
    t = Text()
    x = NT_X
    levels = triples(3)
    for first, _, _ in levels:
        t.read(first)
    for cell, _, d in NT_COUNTERS:
        t.add(cell, d)
    t.nl()
    inner = Text()
    flag_test(inner, 1, block({4: 1}))
    inner.at(0)
    inner = inner.text().strip()

    def turn():
        for cell, _, _ in NT_COUNTERS:
            t.add(cell, -1)
        flag_test(t, x - 8, inner, 8)
        for cell, step, d in NT_COUNTERS:
            flag_test(t, cell - step, block({0: d, 2 * step: 1}), step)
            drop(t, cell + step, d)
        t.nl()
    nest(t, levels, turn)
    for cell, step, _ in NT_COUNTERS:
        for k in (0, 2, 3):
            t.write(cell + k * step)
    for cell in (x + 6, x + 7, x + 14, x + 15):
        t.write(cell)
    return t.text()


def nested_tests_model(data):
    a, b, c = data
    n = count(a) * count(b) * count(c)
    moduli = [d for _, _, d in NT_COUNTERS]
    values = [d for d in moduli]
    flags = [[0, 0] for _ in moduli]
    nested = [0, 0, 0, 0]           # a = 0 and b = 0, a = 0, a > 0 and c = 0, a > 0
    # The counters come back to where they began every 105 turns: the
    # turns past the last whole period are made after it, one by one.
    def turns(k):
        for _ in range(k):
            for i in range(3):
                values[i] -= 1
            if values[0] == 0:
                nested[0 if values[1] == 0 else 1] += 1
            else:
                nested[2 if values[2] == 0 else 3] += 1
            for i, d in enumerate(moduli):
                if values[i] == 0:
                    values[i] = d
                    flags[i][0] += 1
                else:
                    flags[i][1] += 1
    period = moduli[0] * moduli[1] * moduli[2]
    turns(period)
    whole = n // period
    flags = [[f * whole for f in fl] for fl in flags]
    nested = [f * whole for f in nested]
    turns(n % period)
    out = bytearray()
    for v, (f, g) in zip(values, flags):
        out += bytes((v & 255, f & 255, g & 255))
    return bytes(out) + bytes(f & 255 for f in nested)


def nested_tests_input(check):
    # The check input: a count of 0 (256 turns) and one of 1, n = 5888, so
    # that none of 3, 5 and 7 divides n; flag counts past 256, the both-0
    # count of the nested test among them.
    return bytes((0, 1, 23)) if check else bytes((255, 255, 200))


PROGRAMS = {
    'mod_counters': (mod_counters, mod_counters_model, mod_counters_input),
    'flag_counter': (flag_counter, flag_counter_model, flag_counter_input),
    'mod_moves': (mod_moves, mod_moves_model, mod_moves_input),
    'two_way_tests': (two_way_tests, two_way_tests_model, two_way_tests_input),
    'dispatch_tests': (dispatch_tests, dispatch_tests_model, dispatch_tests_input),
    'nested_tests': (nested_tests, nested_tests_model, nested_tests_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
