#!/usr/bin/env python3
"""Writes the hand-style programs of programs/: sieve, sort, automaton and
text_filter, the shapes people write by hand rather than balanced nests:
loops that walk an array of cells by data, scans, compare loops and chains
of tests.

In this dialect `[` never skips, so no code can be left out by a test: every
command of a loop body runs at least once per entry. The programs decide by
where the pointer goes instead. The test of a cell x for zero is

    z [>]+[<]      with cells z = 0, one != 0, x, f = 0 side by side:

the scan stops on x when x is 0 and on f when it is not, the `+` lands
there and the scan back stops on z either way, so f = [x != 0] and x gains
[x == 0]. A flag (0 or 1) is spent by adding 1 and moving it, so that its
move loop turns once or twice, never 256 times.

    python3 bench/make_hand_shapes.py               writes the programs
    python3 bench/make_hand_shapes.py input NAME [check]
                                                    writes NAME's input
    python3 bench/make_hand_shapes.py check CMD...  runs each CMD (a command
        taking the text as argument, or `c` for the C translation) on the
        check and the real inputs and compares its output with a Python
        model of the same computation
"""
import os
import random
import subprocess
import sys

from make_shapes import Text, move, copy

HERE = os.path.dirname(os.path.abspath(__file__))


def walk(t, cell, body, shift):
    """A loop on `cell` whose body ends `shift` cells further on, so that
    each turn the frame moves; the code after it is in the frame where the
    loop stopped, and `cell` names the same lane there."""
    t.at(cell)
    t.emit('[')
    t.nl()
    t.depth += 1
    body()
    t.at(cell + shift)
    t.nl()
    t.depth -= 1
    t.emit(']')
    t.nl()
    t.pos = cell


def scan(t, cell, step):
    """Moves by `step` until a 0 on that lane; at least one step is taken."""
    t.at(cell)
    t.emit('[' + ('>' * step if step > 0 else '<' * -step) + ']')


def nonzero(t, z):
    """The zero test above on cells z .. z + 3."""
    t.at(z)
    t.emit('[>]+[<]')


def spend(t, flag, targets):
    """Adds k * flag to each target (a dict cell -> k); flag (0 or 1) ends 0."""
    t.add(flag, 1)
    move(t, flag, targets)
    for cell, k in targets.items():
        t.add(cell, -k)


def add_mod(t, cell, n):
    """Adds n modulo 256 with the fewest commands."""
    n %= 256
    t.add(cell, n - 256 if n > 128 else n)


def counter(t, src, count, tmp, body):
    """Turns src times (1..255), src kept."""
    copy(t, src, count, tmp)

    def turn():
        body()
        t.add(count, -1)
    t.loop(count, turn)


# --- sieve ---------------------------------------------------------------
# Elements of W cells from SIEVE_BASE, element i for the number i. R and P
# carry a countdown and the stride through the array, E is 1 for 1..N, B 1
# for 1..N + K + 2 (the scans back stop on element 0), Z B M F the zero
# test of the mark count M, DU DT DH the decimal digits carried through
# setup, C2 C1 C0 NL the number written as three characters and a line feed.
SR, SP, ST, SE, SZ, SB, SM, SF, SDU, SDT, SDH, SC2, SC1, SC0, SNL = range(15)
SW, SIEVE_BASE = 16, 10


def sieve():
    """Reads N, K, R1 and R2. R1 * R2 times: for each p in 2 .. K + 1 it walks the
    array from 2p in strides of p, adding 1 to the mark count of each
    element up to N (and to one past it), then a pass turns the counts of
    2 .. N into composite flags and clears them. Then it writes the primes
    up to N, found by scanning the flags, one a line as "%3d"."""
    t = Text()
    n, k, r1, r2, rc1, rc2, p, kc, tmp = range(9)
    lane = lambda l, i=0: SIEVE_BASE + SW * i + l
    for cell in (n, k, r1, r2):
        t.read(cell)
    t.nl()

    # Setup, one walk over 1..N carrying N (the count), K and i in decimal.
    copy(t, n, lane(SR, 1), tmp)
    copy(t, k, lane(SP, 1), tmp)
    t.add(lane(SDU, 1), 1)
    t.nl()

    def digit_char(ch, digits):
        # ' ' for a leading zero, else '0' + digit: ' ' + 16 * [any of
        # digits != 0] + digit.
        t.add(ch, 32)
        copy(t, digits[0], ch, lane(ST, 1))
        for d in digits:
            copy(t, d, lane(SM, 1), lane(ST, 1))
        nonzero(t, lane(SZ, 1))
        spend(t, lane(SF, 1), {ch: 16})
        t.loop(lane(SM, 1), lambda: t.add(lane(SM, 1), -1), inline=True)

    def carry(d, up):
        copy(t, d, lane(SM, 1), lane(ST, 1))
        t.add(lane(SM, 1), -10)
        nonzero(t, lane(SZ, 1))
        t.add(lane(SM, 1), 10)
        t.loop(lane(SM, 1), lambda: t.add(lane(SM, 1), -1), inline=True)
        t.add(d, -10)
        t.add(up, 1)
        spend(t, lane(SF, 1), {d: 10, up: -1})

    def setup_one():
        for l, v in ((SE, 1), (SB, 1), (SNL, 10), (SC0, 48)):
            t.add(lane(l, 1), v)
        copy(t, lane(SDU, 1), lane(SC0, 1), lane(ST, 1))
        t.nl()
        digit_char(lane(SC1, 1), [lane(SDT, 1), lane(SDH, 1)])
        t.nl()
        digit_char(lane(SC2, 1), [lane(SDH, 1)])
        t.nl()
        t.add(lane(SDU, 1), 1)
        carry(lane(SDU, 1), lane(SDT, 1))
        t.nl()
        carry(lane(SDT, 1), lane(SDH, 1))
        t.nl()
        for l in (SP, SDU, SDT, SDH, SR):
            move(t, lane(l, 1), {lane(l, 2): 1})
        t.add(lane(SR, 2), -1)
    walk(t, lane(SR, 1), setup_one, SW)
    # On element N + 1: B on for K + 2 more elements, the furthest a stride
    # lands.
    for l in (SDU, SDT, SDH):
        t.loop(lane(l, 1), lambda l=l: t.add(lane(l, 1), -1), inline=True)
    t.add(lane(SR, 1), 2)
    move(t, lane(SP, 1), {lane(SR, 1): 1})
    t.nl()
    walk(t, lane(SR, 1), lambda: (t.add(lane(SB, 1), 1), move(t, lane(SR, 1), {lane(SR, 2): 1}),
                                  t.add(lane(SR, 2), -1)), SW)
    scan(t, lane(SB, 1), -SW)
    t.pos = lane(SB, 0)
    t.nl()

    def strides():
        copy(t, p, lane(SR), tmp, 2)
        copy(t, p, lane(SP), tmp)
        t.nl()

        def stride():
            # A countdown carried with the stride, element to element: the
            # frame moves by p elements per turn of the outer walk.
            walk(t, lane(SR), lambda: (move(t, lane(SR), {lane(SR, 1): 1}),
                                       move(t, lane(SP), {lane(SP, 1): 1}),
                                       t.add(lane(SR, 1), -1)), SW)
            t.add(lane(SM), 1)
            copy(t, lane(SP), lane(SR), lane(ST))
        walk(t, lane(SE), stride, 0)
        for l in (SR, SP):
            t.loop(lane(l), lambda l=l: t.add(lane(l), -1), inline=True)
        scan(t, lane(SB), -SW)
        t.pos = lane(SB)
        t.add(p, 1)
        t.nl()

    def collect():
        t.at(lane(SF, 2))
        t.emit('+[-]')
        nonzero(t, lane(SZ, 2))
        t.loop(lane(SM, 2), lambda: t.add(lane(SM, 2), -1), inline=True)

    def rep():
        t.add(p, 2)
        counter(t, k, kc, tmp, strides)
        t.loop(p, lambda: t.add(p, -1), inline=True)
        walk(t, lane(SE, 2), collect, SW)
        scan(t, lane(SB, 2), -SW)
        t.pos = lane(SB)
        t.nl()
    counter(t, r1, rc1, tmp, lambda: counter(t, r2, rc2, tmp, rep))

    def write_prime():
        for l in (SC2, SC1, SC0, SNL):
            t.write(lane(l, 2))
        scan(t, lane(SF, 2), SW)
    walk(t, lane(SE, 2), write_prime, 0)
    return t.text()


def sieve_model(data):
    n, k, r1, r2 = data
    assert 2 <= n and 1 <= k <= 126 and (k + 1) ** 2 >= n and r1 >= 1 and r2 >= 1
    assert SIEVE_BASE + SW * (n + k + 4) <= 10000
    primes = [i for i in range(2, n + 1) if all(i % d for d in range(2, i))]
    return ''.join('%3d\n' % q for q in primes).encode()


def sieve_input(check):
    return bytes((60, 7, 2, 3)) if check else bytes((250, 124, 10, 255))


# --- sort ----------------------------------------------------------------
# Elements from SORT_BASE, element i for the i-th byte (1..n; element 0 and
# n + 1 stay 0). Z ONE V F is the zero test of the value V, Z2 ONE2 X2 F2
# one of a sum of flags, M counts the turns of a compare, E is 1 for
# 1..n - 1 (the pairs), G is the compare loop's cell, R the read countdown.
OZ, OONE, OV, OF, OZ2, OONE2, OX2, OF2, OM, OE, OG, OR = range(12)
OW, SORT_BASE = 12, 4


def sort():
    """Reads n (2..255) and n bytes (1..254) and bubble-sorts them: n - 1
    passes, each walking the pairs side by side; a compare takes 1 from
    both bytes (plus 1) until one of them is 0, which gives the smaller and
    the difference, and writes them back in order. Then it writes them."""
    t = Text()
    n, pc, tmp = range(3)
    lane = lambda l, i=0: SORT_BASE + OW * i + l
    t.read(n)
    copy(t, n, lane(OR, 1), tmp)
    t.nl()

    def read_one():
        t.read(lane(OV, 1))
        for l in (OONE, OONE2, OE):
            t.add(lane(l, 1), 1)
        move(t, lane(OR, 1), {lane(OR, 2): 1})
        t.add(lane(OR, 2), -1)
    walk(t, lane(OR, 1), read_one, OW)
    t.add(lane(OE, 0), -1)             # element n has no pair
    scan(t, lane(OONE, 0), -OW)
    t.pos = lane(OONE)
    t.nl()

    def compare():
        a, b, m, g, x2 = lane(OV, 1), lane(OV, 2), lane(OM, 1), lane(OG, 1), lane(OX2, 1)
        t.add(a, 1)
        t.add(b, 1)
        t.add(g, 1)

        def turn():
            for cell, v in ((g, -1), (a, -1), (b, -1), (m, 1)):
                t.add(cell, v)
            nonzero(t, lane(OZ, 1))
            t.add(a, -1)
            spend(t, lane(OF, 1), {a: 1, x2: 1})
            nonzero(t, lane(OZ, 2))
            t.add(b, -1)
            spend(t, lane(OF, 2), {b: 1, x2: 1})
            t.nl()
            # Both still above 0 when the two flags sum to 2.
            t.add(x2, -2)
            nonzero(t, lane(OZ2, 1))
            t.add(x2, 2)
            t.loop(x2, lambda: t.add(x2, -1), inline=True)
            t.add(g, 1)
            spend(t, lane(OF2, 1), {g: -1})
        t.loop(g, turn)
        move(t, a, {b: 1})
        move(t, m, {a: 1, b: 1})
        t.add(a, -1)
        t.add(b, -1)

    def pass_():
        walk(t, lane(OE, 1), compare, OW)
        scan(t, lane(OONE, 0), -OW)
        t.pos = lane(OONE)
        t.nl()
    copy(t, n, pc, tmp)
    t.add(pc, -1)
    t.loop(pc, lambda: (pass_(), t.add(pc, -1)))
    t.at(lane(OV, 1))
    t.emit('[.' + '>' * OW + ']')
    return t.text()


def sort_model(data):
    n, body = data[0], data[1:]
    assert 2 <= n == len(body) and all(1 <= c <= 254 for c in body)
    return bytes(sorted(body))


def sort_input(check):
    rng = random.Random(5)
    n = 12 if check else 255
    body = [rng.randint(1, 254) for _ in range(n)]
    if check:
        body[3:6] = [body[2]] * 3
        body[7], body[8] = 1, 254
    return bytes([n] + body)


# --- automaton -----------------------------------------------------------
# Elements from AUTO_BASE, element i for cell i of the row (1..L; 0 and
# L + 1 are the dead borders). A and B are the row and the next one, each
# cell as 1 (dead) or 2 (alive), so that copying a cell turns once or
# twice; Z ONE X F is a zero test, E is 1 for 1..L, R the read countdown,
# T a temporary.
AZ, AONE, AX, AF, AA, AB, AE, AR, AT = range(9)
AW, AUTO_BASE = 9, 8


def automaton():
    """Rule 110: reads the row length L, two counts g1 and g2 and L bytes
    (0 or 1), the first row. g1 times it runs 2 * g2 generations, each a
    walk that takes the next cell as [c + r != 0] + [l + c + r != 3] - 1
    from the three cells above it, and writes the row as '.' and '#'."""
    t = Text()
    ln, g1, g2, c1, c2, tmp = range(6)
    lane = lambda l, i=0: AUTO_BASE + AW * i + l
    for cell in (ln, g1, g2):
        t.read(cell)
    t.add(lane(AA), 1)
    t.add(lane(AB), 1)
    copy(t, ln, lane(AR, 1), tmp)
    t.nl()

    def read_one():
        t.read(lane(AA, 1))
        t.add(lane(AA, 1), 1)
        t.add(lane(AONE, 1), 1)
        t.add(lane(AE, 1), 1)
        move(t, lane(AR, 1), {lane(AR, 2): 1})
        t.add(lane(AR, 2), -1)
    walk(t, lane(AR, 1), read_one, AW)
    t.add(lane(AA, 1), 1)
    t.add(lane(AB, 1), 1)
    scan(t, lane(AONE, 1), -AW)
    t.pos = lane(AONE)
    t.nl()

    def back():
        scan(t, lane(AONE, 1), -AW)
        t.pos = lane(AONE)

    def generation(src, dst):
        x = lane(AX, 1)

        def cell():
            for i in (1, 2):
                copy(t, lane(src, i), x, lane(AT, 1))
            t.add(x, -2)
            nonzero(t, lane(AZ, 1))
            t.loop(x, lambda: t.add(x, -1), inline=True)
            spend(t, lane(AF, 1), {lane(dst, 1): 1})
            t.nl()
            for i in (0, 1, 2):
                copy(t, lane(src, i), x, lane(AT, 1))
            t.add(x, -6)
            nonzero(t, lane(AZ, 1))
            t.add(x, 4)
            t.loop(x, lambda: t.add(x, -1), inline=True)
            spend(t, lane(AF, 1), {lane(dst, 1): 1})
            # The cell on the left is no longer needed; the border is put
            # back after the walk.
            t.loop(lane(src, 0), lambda: t.add(lane(src, 0), -1), inline=True)
        walk(t, lane(AE, 1), cell, AW)
        t.loop(lane(src, 0), lambda: t.add(lane(src, 0), -1), inline=True)
        back()
        t.add(lane(src), 1)
        t.nl()

    def write_row():
        x = lane(AX, 1)

        def cell():
            t.add(x, 57)
            copy(t, lane(AA, 1), x, lane(AT, 1), -11)
            t.write(x)
            t.loop(x, lambda: t.add(x, -1), inline=True)
        walk(t, lane(AE, 1), cell, AW)
        t.add(x, 10)
        t.write(x)
        t.loop(x, lambda: t.add(x, -1), inline=True)
        back()
        t.nl()

    def outer():
        counter(t, g2, c2, tmp, lambda: (generation(AA, AB), generation(AB, AA)))
        write_row()
    counter(t, g1, c1, tmp, outer)
    return t.text()


def automaton_model(data):
    ln, g1, g2 = data[:3]
    row = list(data[3:])
    assert ln >= 1 and len(row) == ln and set(row) <= {0, 1} and g1 >= 1 and g2 >= 1
    assert AUTO_BASE + AW * (ln + 2) <= 10000
    out = []
    for _ in range(g1):
        for _ in range(2 * g2):
            cells = [0] + row + [0]
            row = [(110 >> (4 * cells[i - 1] + 2 * cells[i] + cells[i + 1])) & 1
                   for i in range(1, ln + 1)]
        out.append(''.join('#' if c else '.' for c in row) + '\n')
    return ''.join(out).encode()


def automaton_input(check):
    if check:
        ln, g1, g2 = 40, 6, 3
    else:
        ln, g1, g2 = 250, 100, 255
    row = [0] * ln
    row[-1] = 1
    return bytes([ln, g1, g2] + row)


# --- text_filter ---------------------------------------------------------
# rot13 boundaries: from b on, the byte gains step (the steps sum to 0).
ROT13_STEPS = {65: 13, 78: -26, 91: 13, 97: 13, 110: -26, 123: 13}


def text_filter():
    """rot13 of the input, a byte at a time until end of input (255): a
    chain of 123 zero tests of c - i for i = 0 .. 122 counts in acc the i
    for which c - i is not 0; after the test of i = b - 1, acc - b + 1 is
    [c >= b], which adds its step to the byte written at each of the six
    boundaries of the letters."""
    t = Text()
    cont, out, tmp, acc, z, one, x, f = range(8)
    t.add(one, 1)
    t.read(x)
    t.add(cont, 1)
    t.nl()

    def byte():
        t.add(cont, -1)
        copy(t, x, out, tmp)
        t.nl()
        for i in range(123):
            nonzero(t, z)
            t.add(x, -2)
            spend(t, f, {x: 1, acc: 1})
            b = i + 1
            if b in ROT13_STEPS:
                copy(t, acc, out, tmp, ROT13_STEPS[b])
                add_mod(t, out, -ROT13_STEPS[b] * (b - 1))
            t.nl()
        t.write(out)
        t.loop(out, lambda: t.add(out, -1), inline=True)
        t.loop(acc, lambda: t.add(acc, -1), inline=True)
        t.read(x)
        t.add(x, 1)
        nonzero(t, z)
        t.add(x, -1)
        spend(t, f, {cont: 1})
    t.loop(cont, byte)
    return t.text()


def text_filter_model(data):
    assert data and 255 not in data
    def rot(c):
        for lo in (65, 97):
            if lo <= c < lo + 26:
                return lo + (c - lo + 13) % 26
        return c
    return bytes(rot(c) for c in data)


def text_filter_input(check):
    if check:
        return bytes(range(255)) + b'Hello, World! The Quick Brown Fox.\n'
    rng = random.Random(7)
    words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ')
                     for _ in range(rng.randint(1, 9))) for _ in range(500)]
    out, size = [], 0
    while size < 256 * 1024:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(3, 12))) + rng.choice('.,;!?') + '\n'
        out.append(line)
        size += len(line)
    return ''.join(out).encode()


PROGRAMS = {
    'sieve': (sieve, sieve_model, sieve_input),
    'sort': (sort, sort_model, sort_input),
    'automaton': (automaton, automaton_model, automaton_input),
    'text_filter': (text_filter, text_filter_model, text_filter_input),
}


def check(commands, programs, runners=None):
    """Runs each command on both inputs of every program of `programs` (name
    -> (generator, model, input)) and compares with the model; exit status 1
    on any difference. A command named in `runners` (name -> function of
    the text and the input) is that function, run on the check input only."""
    import tempfile
    work = tempfile.mkdtemp()
    bad = 0
    for name, (_, model, make_input) in programs.items():
        text = open(os.path.join(HERE, 'programs', name + '.b')).read()
        for kind in (True, False):
            data = make_input(kind)
            want = model(data)
            for cmd in commands:
                if runners and cmd in runners:
                    if not kind:
                        continue
                    got = runners[cmd](text, data)
                    ok = got == want
                    bad += not ok
                    print(f'{name} (check input, {len(want)} bytes out): {"ok" if ok else "DIFFERS"} with {cmd}')
                    continue
                if cmd == 'c':
                    # The C translation, built once per program.
                    exe = os.path.join(work, name)
                    if not os.path.exists(exe):
                        c = subprocess.run([sys.executable, os.path.join(HERE, 'bf_to_c.py'),
                                            os.path.join(HERE, 'programs', name + '.b')],
                                           capture_output=True, check=True).stdout
                        subprocess.run(['gcc', '-O2', '-w', '-x', 'c', '-', '-o', exe], input=c, check=True)
                    argv = [exe]
                else:
                    argv = cmd.split() + [text]
                got = subprocess.run(argv, input=data, capture_output=True).stdout
                ok = got == want
                bad += not ok
                print(f'{name} ({"check" if kind else "real"} input, {len(want)} bytes out): '
                      f'{"ok" if ok else "DIFFERS"} with {os.path.basename(cmd.split()[0])}')
    return 1 if bad else 0


def main(programs, runners=None):
    """The command line above, for `programs` (and `runners`, see check());
    make_stream_shapes.py and make_control_shapes.py offer the same one for
    their own."""
    if len(sys.argv) > 1 and sys.argv[1] == 'input':
        sys.stdout.buffer.write(programs[sys.argv[2]][2](len(sys.argv) > 3 and sys.argv[3] == 'check'))
    elif len(sys.argv) > 1 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2:], programs, runners))
    else:
        for name, (make, _, _) in programs.items():
            with open(os.path.join(HERE, 'programs', name + '.b'), 'w') as f:
                f.write(make())


if __name__ == '__main__':
    main(PROGRAMS)
