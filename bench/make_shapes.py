#!/usr/bin/env python3
"""Writes the shape programs of programs/: lcg_nest, fib_nest, records, copy_nest, mul_table,
wide_body, even_steps, decimal, short_scans, const_nest, wide_walk, pattern, and the
two texts of about 100 KiB, big_nest_a and big_nest_b (from seeded random
choices).

Every count is read from the input, so nothing is known when a text is
translated. `[` never skips, so a loop body runs at least once: a counter
loop entered with n (1..255) turns n times, and the counters are reloaded
from their first values before each inner loop starts. A copy loop whose
source is 0 turns 256 times and adds 256 * k, that is 0, so it is still
right modulo 256.

    python3 bench/make_shapes.py        (writes bench/programs/*.b)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Text:
    """A program text with the pointer's place tracked, so that the
    generator can name cells instead of counting moves."""

    def __init__(self):
        self.lines, self.line, self.pos, self.depth = [], '', 0, 0

    def emit(self, s):
        self.line += s

    def nl(self):
        if self.line:
            self.lines.append('  ' * self.depth + self.line)
        self.line = ''

    def at(self, cell):
        d = cell - self.pos
        self.emit(('>' if d > 0 else '<') * abs(d))
        self.pos = cell

    def add(self, cell, n):
        self.at(cell)
        self.emit(('+' if n > 0 else '-') * abs(n))

    def read(self, cell):
        self.at(cell)
        self.emit(',')

    def write(self, cell):
        self.at(cell)
        self.emit('.')

    def loop(self, cell, body, inline=False):
        """`[` body `]` with the pointer on `cell` at both brackets."""
        self.at(cell)
        if inline:
            self.emit('[')
            body()
            self.at(cell)
            self.emit(']')
            return
        self.emit('[')
        self.nl()
        self.depth += 1
        body()
        self.at(cell)
        self.nl()
        self.depth -= 1
        self.emit(']')
        self.nl()

    def relative(self, code):
        """Code that moves the pointer by data and brings it back."""
        self.emit(code)

    def text(self):
        self.nl()
        return '\n'.join(self.lines) + '\n'


def move(t, src, targets):
    """Adds k * src to each target cell (a dict cell -> k); src ends 0."""
    def body():
        t.add(src, -1)
        for cell, k in targets.items():
            t.add(cell, k)
    t.loop(src, body, inline=True)


def copy(t, src, dst, tmp, k=1):
    """dst += k * src through tmp (which is 0); src keeps its value."""
    move(t, src, {dst: k, tmp: 1})
    move(t, tmp, {src: 1})


def nest(t, levels, inner):
    """Counter loops, one per (first, count, temp) triple: each level copies
    its first value into its count and turns that many times."""
    def level(i):
        first, count, tmp = levels[i]
        copy(t, first, count, tmp)

        def body():
            if i + 1 < len(levels):
                level(i + 1)
            else:
                inner()
            t.add(count, -1)
        t.loop(count, body)
    level(0)


def triples(n, base=0):
    return [(base + 3 * i, base + 3 * i + 1, base + 3 * i + 2) for i in range(n)]


def read_all(t, levels):
    for first, _, _ in levels:
        t.read(first)
    t.nl()


def lcg_nest():
    """Four counters; each innermost turn takes c = 5 * c + 1."""
    t, lv, c = Text(), triples(4), 12
    read_all(t, lv)
    t.read(c)
    t.nl()

    def inner():
        move(t, c, {c + 1: 5})
        move(t, c + 1, {c: 1})
        t.add(c, 1)
    nest(t, lv, inner)
    for cell in (c, 0, 3, 6, 9):
        t.write(cell)
    return t.text()


def fib_nest():
    """Four counters; each innermost turn takes a, b = b, a + b (mod 256),
    a Fibonacci pair."""
    t, lv, a = Text(), triples(4), 12
    b, tmp = a + 1, a + 2
    read_all(t, lv)
    t.read(a)
    t.read(b)
    t.nl()

    def inner():
        move(t, a, {tmp: 1})
        move(t, b, {a: 1, tmp: 1})
        move(t, tmp, {b: 1})
    nest(t, lv, inner)
    for cell in (a, b, 0, 3, 6, 9):
        t.write(cell)
    return t.text()


def records():
    """1000 records of 9 cells (a marker, a, b, a temporary), walked r x s
    times: at each record a += b and b += 1, by copy loops inside the walk,
    then a scan of stride 9 back over the markers. Writes every a."""
    t, n, w = Text(), 1000, 9
    for k in range(1, n + 1):
        t.add(w * k, 1)
        if k % 7:
            t.add(w * k + 2, k % 7)
    t.nl()
    r, s, s_first, s_tmp = 1, 2, 4, 5
    t.read(s_first)
    t.read(r)
    t.nl()

    def round_():
        copy(t, s_first, s, s_tmp)

        def walk_all():
            t.at(w)
            t.emit('[')
            t.pos = 0
            move(t, 2, {1: 1, 3: 1})
            move(t, 3, {2: 1})
            t.add(2, 1)
            t.at(w)
            t.emit(']')
            t.pos = w * (n + 1)
            t.at(w * n)
            t.emit('[' + '<' * w + ']')
            t.pos = 0
            t.nl()
            t.add(s, -1)
        t.loop(s, walk_all)
        t.add(r, -1)
    t.loop(r, round_)
    for k in range(1, n + 1):
        t.write(w * k + 1)
    return t.text()


def copy_nest():
    """Seven counters, each copied with [->+>+<<]>>[-<<+>>]; the innermost
    turn adds to two cells."""
    t, lv = Text(), triples(7)
    a = 21
    read_all(t, lv)

    def inner():
        t.add(a, 1)
        t.add(a + 1, 3)
    nest(t, lv, inner)
    t.write(a)
    t.write(a + 1)
    return t.text()


def mul_table():
    """r repeats a table of i * j, i and j counting down from the second and
    third input bytes; each entry is made by copy loops (j times p += i),
    written, then added into s (once) and s3 (three times), and s into u."""
    t, lv = Text(), triples(3)
    k, kt, p, s, s3, u, ut = 9, 10, 11, 12, 13, 14, 15
    read_all(t, lv)
    (_, i, _), (_, j, _) = lv[1], lv[2]

    def inner():
        copy(t, j, k, kt)

        def times():
            copy(t, i, p, kt)
            t.add(k, -1)
        t.loop(k, times)
        t.write(p)
        move(t, p, {s: 1, s3: 3})
        copy(t, s, u, ut)
    nest(t, lv, inner)
    for cell in (s, s3, u):
        t.write(cell)
    return t.text()


def wide_body():
    """Three counters around one loop whose body adds to 24 cells and comes
    back to its counter."""
    t, lv = Text(), triples(4)
    read_all(t, lv)
    cells = range(12, 36)

    def inner():
        for n, cell in enumerate(cells):
            t.add(cell, (n % 5 + 1) * (1 if n % 3 else -1))
    # The innermost counter loop is the wide one.
    first, count, tmp = lv[3]

    def outer_inner():
        copy(t, first, count, tmp)

        def body():
            inner()
            t.add(count, -1)
        t.loop(count, body)
    nest(t, lv[:3], outer_inner)
    for cell in cells:
        t.write(cell)
    return t.text()


def even_steps():
    """Each innermost turn doubles its count into x, halves x into y with
    [-->+<], doubles y into v while adding it into s, then clears v with
    [--] and halves the running sum h with [-->+<] into g."""
    t, lv = Text(), triples(3)
    x, y, v, s, h, g, tmp = 9, 10, 11, 12, 13, 14, 15
    read_all(t, lv)
    (_, w, _) = lv[2]

    def inner():
        copy(t, w, x, tmp, 2)
        t.loop(x, lambda: (t.add(x, -2), t.add(y, 1)), inline=True)
        move(t, y, {s: 1, v: 2, h: 4})
        t.loop(v, lambda: t.add(v, -2), inline=True)
        copy(t, s, h, tmp, 2)
        t.loop(h, lambda: (t.add(h, -2), t.add(g, 1)), inline=True)
    nest(t, lv, inner)
    for cell in (s, g):
        t.write(cell)
    return t.text()


# Decimal: blocks of four cells, one per digit, least significant first:
# A (a flag, 0 at rest), R (10 minus the digit: 1..10), X (0 at rest) and
# Y (always 1). INCREMENT starts on the Y cell before digit k and adds 10^k.
# Each turn takes 1 from R and scans from A = 1 for the first zero: it stops
# on R when the digit was 9 (a carry) and on X when it was not. Two cells
# on, that is Y (1: carry on into the next digit, whose turn first puts 10
# back into the R just carried from) or the next A (0: done). The A flags
# are then cleared from right to left, which ends on the A before digit k.
# The first turn's "10 back" is undone before it. No loop is ever entered
# with its cell at 0.
INCREMENT = (
    '[<<++++++++++>>>>-<+[>]>>]'   # one turn per digit carried into
    '<<<<[-<<<<]'                  # clear the A flags, back to the A before k
)


def decimal():
    """A ten-digit decimal counter; each turn of a nest of three counters
    (the first three input bytes) adds the four-digit number whose digits (1..9,
    most significant first) are the next four bytes, digit by digit with
    carries; after each outer turn the counter is written in decimal."""
    t = Text()
    lv = triples(3)
    digits = triples(4, 9)[::-1]       # the last read is the units
    base, ndig = 26, 10                # A of digit i is base + 4 * i
    A = lambda i: base + 4 * i
    read_all(t, lv + digits[::-1])
    for i in range(-1, ndig):
        t.add(A(i) + 3, 1)             # Y = 1
        if i >= 0:
            t.add(A(i) + 1, 10)        # R = 10: digit 0
    t.nl()
    nl = A(ndig) + 2

    def write_number():
        for i in reversed(range(ndig)):
            r, x = A(i) + 1, A(i) + 2
            t.add(x, 58)               # x = '0' + 10 - r
            move(t, r, {x: -1, A(i + 1): 1})
            move(t, A(i + 1), {r: 1})
            t.write(x)
            t.loop(x, lambda: t.add(x, -1), inline=True)
        t.add(nl, 10)
        t.write(nl)
        t.loop(nl, lambda: t.add(nl, -1), inline=True)
        t.nl()

    def add_number():
        for k, (first, count, tmp) in enumerate(digits):
            copy(t, first, count, tmp)

            def body(k=k, count=count):
                t.add(A(k - 1) + 1, -10)
                t.at(A(k - 1) + 3)
                t.emit(INCREMENT)
                t.pos = A(k - 1)
                t.add(count, -1)
            t.loop(count, body)

    (first, count, tmp) = lv[0]
    copy(t, first, count, tmp)

    def outer():
        nest(t, lv[1:], add_number)
        t.nl()
        write_number()
        t.add(count, -1)
    t.loop(count, outer)
    return t.text()


def short_scans():
    """Two runs of nonzero cells, one of cells side by side and one of every
    other cell, grow by one cell per middle turn and are cleared per outer
    turn; each innermost turn scans to the end of both, adds 1 to their last
    cells and scans back."""
    t, lv = Text(), triples(3)
    acc, run1, run2 = 9, 11, 30          # cells 10 and 30 stay 0
    read_all(t, lv)
    first, count, tmp = lv[1]

    def scan_turn():
        t.at(run1 - 1)
        t.relative('[>]<+[<]')
        t.at(run2)
        t.relative('[>>]<<+[<<]')
        t.add(acc, 1)

    def grow():
        t.at(run1 - 1)
        t.relative('[>]+[<]')
        t.at(run2)
        t.relative('[>>]+[<<]')
        t.nl()
        nest(t, lv[2:], scan_turn)

    def middle():
        copy(t, first, count, tmp)

        def body():
            grow()
            t.add(count, -1)
        t.loop(count, body)
        t.at(run1 - 1)
        t.relative('[>]<[[-]<]')
        t.at(run2)
        t.relative('[>>]<<[[-]<<]')
        t.nl()
    nest(t, lv[:1], middle)
    t.write(acc)
    return t.text()


def const_nest():
    """Six nested loops: the outermost counted by the input byte, the five
    inside it by constants, ++++++++++[>++++++++++[>...[-]<-]<-] in shape;
    the innermost clears a cell set to 10, and the fourth level counts its
    turns in cell 7, which is written at the end."""
    t = Text()
    counts = [None, 10, 10, 10, 10, 10]
    t.read(0)
    t.nl()

    def level(i):
        if counts[i]:
            t.add(i, counts[i])

        def body():
            if i + 1 < 6:
                level(i + 1)
            else:
                t.add(6, 10)
                t.loop(6, lambda: t.add(6, -1), inline=True)
            if i == 3:
                t.add(7, 1)
            t.add(i, -1)
        t.loop(i, body, inline=i >= 4)
    level(0)
    t.write(7)
    return t.text()


def outer_count(t, src, count):
    """count = 256 - the byte read into src (src ends 0): at end of input
    (255) a loop on count turns once."""
    t.read(src)
    move(t, src, {count: -1})


def big_nest_a(seed=2026, size=100 * 1024):
    """Nested loops with long bodies: an outer loop holds about 100 KiB of
    nests two or three deep whose bodies add to eight data cells and copy
    one data cell into another through a temporary cell. Each loop is
    counted by 256 minus an input byte (the first for the outer loop, the
    next three for the three depths), copied in from cells 5..7: at end of
    input every loop turns once."""
    import random
    rng = random.Random(seed)
    t = Text()
    outer, counters, firsts, data, tmp = 1, [2, 3, 4], [5, 6, 7], list(range(8, 16)), 16
    outer_count(t, 0, outer)
    for cell in firsts:
        outer_count(t, 0, cell)
    t.nl()

    def segment(n):
        for _ in range(n):
            if rng.random() < 0.04:
                src, dst = rng.sample(data, 2)
                copy(t, src, dst, tmp, rng.choice((1, 1, 2, 3)))
            else:
                t.add(rng.choice(data), rng.choice((-3, -2, -1, 1, 2, 3, 4)))
            if len(t.line) > 70:
                t.nl()

    def nested(depth):
        counter = counters[depth]
        copy(t, firsts[depth], counter, tmp)

        def body():
            segment(rng.randint(20, 60))
            if depth + 1 < len(counters) and rng.random() < 0.6:
                t.nl()
                nested(depth + 1)
            segment(rng.randint(20, 60))
            t.add(counter, -1)
        t.loop(counter, body)

    def pass_():
        while sum(map(len, t.lines)) < size:
            nested(0)
        t.add(outer, -1)
    t.loop(outer, pass_)
    for cell in data:
        t.write(cell)
    return t.text()


def big_nest_b(seed=2027, size=100 * 1024):
    """Thousands of small loops in an outer loop counted by 256 minus the
    first input byte: moves and copies between data cells, clears, loops
    counted by constants or by 256 minus the second input byte (some two
    deep), halving loops [-->+<] and [--] on even counts, and scans [>] and
    [<] over a run of four cells kept for them."""
    import random
    rng = random.Random(seed)
    t = Text()
    outer, c1, c2, even, tmp, first = 1, 2, 3, 4, 5, 6
    data = list(range(8, 16))
    run = [17, 18, 19, 20]                 # 1s between the zeros 16 and 21
    outer_count(t, 0, outer)
    outer_count(t, 0, first)
    for cell in run:
        t.add(cell, 1)
    t.nl()

    def counted(cell, n):
        if rng.random() < 0.5:
            t.add(cell, n)
        else:
            copy(t, first, cell, tmp)

    def small():
        kind = rng.randrange(8)
        if kind == 0:
            src = rng.choice(data)
            targets = rng.sample([d for d in data if d != src], rng.randint(1, 2))
            move(t, src, {d: rng.choice((1, 2, -1)) for d in targets})
        elif kind == 1:
            src, dst = rng.sample(data, 2)
            copy(t, src, dst, tmp)
        elif kind == 2:
            cell = rng.choice(data)
            t.loop(cell, lambda: t.add(cell, -1), inline=True)
            t.add(cell, rng.randint(1, 9))
        elif kind == 3:
            counted(c1, rng.randint(2, 5))
            d = rng.choice(data)
            t.loop(c1, lambda: (t.add(d, rng.choice((1, 3, -2))), t.add(c1, -1)), inline=True)
        elif kind == 4:
            counted(c1, rng.randint(2, 3))
            d, e = rng.sample(data, 2)

            def body():
                counted(c2, rng.randint(2, 3))
                t.loop(c2, lambda: (t.add(d, 1), t.add(e, -1), t.add(c2, -1)), inline=True)
                t.add(c1, -1)
            t.loop(c1, body, inline=True)
        elif kind == 5:
            d = rng.choice(data)
            t.add(even, 2 * rng.randint(1, 6))
            t.loop(even, lambda: (t.add(even, -2), t.add(d, 1)), inline=True)
        elif kind == 6:
            t.add(even, 2 * rng.randint(1, 6))
            t.loop(even, lambda: t.add(even, -2), inline=True)
        else:
            t.at(run[0])
            t.emit('[>]<[<]')
            t.pos = run[0] - 1
            t.add(rng.choice(data), 1)
        if len(t.line) > 70:
            t.nl()

    def pass_():
        while sum(map(len, t.lines)) < size:
            small()
        t.add(outer, -1)
    t.loop(outer, pass_)
    for cell in data:
        t.write(cell)
    return t.text()


def wide_walk():
    """Two counters around a walk over 200 elements of two cells (a marker
    of 1, then a data cell): each turn adds to the data cells of the next ten
    elements, nine of which the next turn adds to again, and moves on one
    element; a scan `[<<]` goes back. The data cells are written at the end."""
    t, lv = Text(), triples(2)
    read_all(t, lv)
    start, n = 20, 200
    for i in range(n):
        t.add(start + 2 * i, 1)
    t.nl()
    steps = [1, 1, 1, 1, 1, 2, 3, 1, 1, -1]
    body = ''.join('>' + ('+' if v > 0 else '-') * abs(v) + '>' for v in steps)[:-1]
    body += '<' * (2 * len(steps) - 1) + '>>'

    def inner():
        t.at(start)
        t.relative('[' + body + ']<<[<<]')
        t.pos = start - 2
    nest(t, lv, inner)
    t.nl()
    for i in range(n + len(steps)):
        t.write(start + 2 * i + 1)
    return t.text()


def pattern():
    """Rounds of a triangle of stars: row i of n is i stars and a line feed,
    made by a loop that writes a byte each turn inside two counters, so that
    a round writes n(n + 1)/2 + n bytes. Rounds and rows come from the input."""
    t = Text()
    rounds, rows = (0, 1, 2), (3, 4, 5)
    length, stars, tmp, star, feed = 6, 7, 8, 9, 10
    t.read(rounds[0])
    t.read(rows[0])
    t.add(star, 42)
    t.add(feed, 10)
    t.nl()
    copy(t, rounds[0], rounds[1], rounds[2])

    def round_():
        t.at(length)
        t.emit('[-]+')
        copy(t, rows[0], rows[1], rows[2])

        def row():
            copy(t, length, stars, tmp)

            def one():
                t.write(star)
                t.add(stars, -1)
            t.loop(stars, one, inline=True)
            t.write(feed)
            t.add(length, 1)
            t.add(rows[1], -1)
        t.loop(rows[1], row)
        t.add(rounds[1], -1)
    t.loop(rounds[1], round_)
    return t.text()


PROGRAMS = {f.__name__: f for f in (lcg_nest, fib_nest, records, copy_nest, mul_table, wide_body, even_steps, decimal,
                                    short_scans, const_nest, big_nest_a, big_nest_b, wide_walk, pattern)}

if __name__ == '__main__':
    for name, make in PROGRAMS.items():
        with open(os.path.join(HERE, 'programs', name + '.b'), 'w') as f:
            f.write(make())
