#!/usr/bin/env python3
"""Writes the stream and number programs of programs/: print_str,
shift_block, fib_big, divmod_stream, histogram, life and search, the
programs people write to go through a stream of input record by record and
to keep numbers and grids that span many cells: strings written forward
and back, a block moved a cell over, a decimal number of hundreds of
digits, a countdown per record, a count per letter found by a walk, a grid
of the game of life, and a window moved over a text.

As in make_hand_shapes.py, `[` never skips, so the programs decide by where
the pointer goes: a zero test of x is

    one [>]+[<]      with cells z = 0, one != 0, x, f = 0 side by side,

started on `one`; the scan stops on x when x is 0 and on f when it is not,
so x gains [x == 0] and f = [x != 0], and the scan back ends on z. A loop
that reads a stream is `,+[-` ... `,+]`: it stops when `,` gives 255, at
the end of the input, so a byte read there is never 255 in the data.

    python3 bench/make_stream_shapes.py               writes the programs
    python3 bench/make_stream_shapes.py input NAME [check]
                                                      writes NAME's input
    python3 bench/make_stream_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, or `c` for the C translation)
        on the check and the real inputs and compares its output with a
        Python model of the same computation
"""
import random

import make_hand_shapes as hand
from make_shapes import Text, move


def walk(t, cell, body, shift):
    """make_hand_shapes.walk whose body ends back on `cell`, so that the
    step to the next element is `shift` moves."""
    def turn():
        body()
        t.at(cell)
    hand.walk(t, cell, turn, shift)


def zero_test(t, one):
    """The zero test above on cells one - 1 .. one + 2, from `one`; it ends
    on one - 1."""
    t.at(one)
    t.emit('[>]+[<]')
    t.pos = one - 1


def clear(t, cell):
    t.loop(cell, lambda: t.add(cell, -1), inline=True)


def counted(t, count, first, tmp, counter, body):
    """count times (1..255), each turn `first` (1..255) turns of body,
    counted down in `counter` (0), reloaded through tmp (0) each time."""
    def turn():
        t.add(count, -1)
        move(t, first, {tmp: 1, counter: 1})
        move(t, tmp, {first: 1})

        def inner():
            t.add(counter, -1)
            body()
        t.loop(counter, inner)
    t.loop(count, turn)


# --- print_str -----------------------------------------------------------
def read_counts_and_bytes(t, n1, n2, first):
    """Reads two counts into n1 and n2, then bytes from `first` on up to a
    0 byte, and goes back to the cell before `first`."""
    t.read(n1)
    t.read(n2)
    t.read(first)
    t.emit('[>,]<[<]')
    t.pos = first - 1
    t.nl()


def print_str():
    """Reads n1, n2 and a string ending in a 0 byte; n1 * n2 times writes
    the string forward and back, by `[.>]` to its end and `[.<]` back."""
    t = Text()
    n1, n2, tmp, count, stop, first = range(6)
    read_counts_and_bytes(t, n1, n2, first)

    def write():
        t.at(first)
        t.emit('[.>]<[.<]')
        t.pos = stop
    counted(t, n1, n2, tmp, count, write)
    return t.text()


def print_str_model(data):
    n1, n2, s = data[0], data[1], data[2:-1]
    assert n1 >= 1 and n2 >= 1 and data[-1] == 0 and s and 0 not in s and 6 + len(s) <= 10000
    return (s + s[::-1]) * (n1 * n2)


def print_str_input(check):
    rng = random.Random(1)
    if check:
        s = bytes(range(1, 256)) + b'a string, to write forward and back.'
        return bytes((3, 5)) + s + b'\0'
    s = bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz ,.') for _ in range(1500))
    return bytes((60, 255)) + s + b'\0'


# --- shift_block ---------------------------------------------------------
def shift_block():
    """Reads n1, n2 and a block of bytes ending in a 0; n1 * n2 times moves
    the block one cell to the right, byte by byte from its end, and back,
    from its start; then writes it."""
    t = Text()
    n1, n2, tmp, count, stop, left, first = range(7)
    read_counts_and_bytes(t, n1, n2, first)

    def shift():
        # From `left` (0) a scan to the end, `[[->+<]<]` back to `left`
        # moving each byte right, `[[-<+>]>]` on from first + 1 moving it
        # back, and a scan back to `left`.
        t.at(left)
        t.emit('[>]<[[->+<]<]>>[[-<+>]>]<<[<]')
        t.pos = left
    counted(t, n1, n2, tmp, count, shift)
    t.at(first)
    t.emit('[.>]')
    return t.text()


def shift_block_model(data):
    s = data[2:-1]
    assert data[0] >= 1 and data[1] >= 1 and data[-1] == 0 and s and 0 not in s
    assert 8 + len(s) <= 10000
    return s


def shift_block_input(check):
    rng = random.Random(2)
    if check:
        return bytes((2, 3)) + bytes(rng.randint(1, 255) for _ in range(40)) + b'\0'
    return bytes((20, 255)) + bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(300)) + b'\0'


# --- fib_big -------------------------------------------------------------
# Element k (1..D) of FW cells from 0 holds decimal digit k - 1 of two
# numbers, least significant first: M is 1 (0 one past the last digit, and
# in element 0, the home element, whose other cells are the counters), A
# and B the digits plus 1, C the carry in plus 1, so that no loop is
# entered with 0. T0 counts a + b + carry + 1 turns; R counts down to the
# next carry, with Z0 Z1 R D its zero test; T1 spends the flag.
FM, FA, FB, FC, FT0, FT1, FZ0, FZ1, FR, FD = range(10)
FW = 10


def fib_big():
    """Reads n1, n2, d1 and d2: builds d1 * d2 digits of (A, B) = (0, 1),
    takes (A, B) = (B, A + B) n1 * n2 times, each time a walk over the
    digits adding them with carries, and writes A's digits, most
    significant first, and a line feed."""
    t = Text()
    home, n1, n2, tmp, n2c, d1, d2, tmp2, d2c = range(9)
    for cell in (n1, n2, d1, d2):
        t.read(cell)
    t.nl()

    def digit():
        # One more element, found by a scan from home.
        hand.scan(t, home, FW)
        t.pos = FM
        for lane in (FM, FA, FB, FZ1):
            t.add(lane, 1)
        hand.scan(t, FM, -FW)
        t.pos = home
    counted(t, d1, d2, tmp2, d2c, digit)
    t.add(FW + FB, 1)
    t.nl()

    def add_digit():
        move(t, FA, {FT0: 1})
        move(t, FB, {FA: 1, FT0: 1})
        move(t, FC, {FT0: 1})
        t.add(FT0, -2)
        t.add(FB, 10)
        t.add(FR, 1)
        t.nl()

        def turn():
            # B gains 1 and R loses 1; when R reaches 0, B loses 10, R is
            # 10 again and the next digit's carry gains 1. The first turn
            # always carries: that is the 1 added to B and to the carry.
            t.add(FT0, -1)
            t.add(FB, 1)
            t.add(FR, -1)
            zero_test(t, FZ1)
            t.add(FD, 1)
            t.add(FT1, 3)
            move(t, FD, {FT1: -1})
            move(t, FT1, {FB: -10, FR: 9, FW + FC: 1})
            t.add(FB, 10)
            t.add(FR, -9)
            t.add(FW + FC, -1)
        t.loop(FT0, turn)
        clear(t, FR)

    def step():
        t.add(FW + FC, 1)
        t.at(FW + FM)
        t.pos = FM
        walk(t, FM, add_digit, FW)
        hand.scan(t, FM, -FW)
        t.pos = home
    counted(t, n1, n2, tmp, n2c, step)

    # Written from the last digit back to home.
    hand.scan(t, home, FW)
    t.pos = FW + FM

    def write_digit():
        t.add(FA, 47)
        t.write(FA)
        t.add(FA, -47)
    walk(t, FM, write_digit, -FW)
    t.pos = home
    t.add(tmp, 10)
    t.write(tmp)
    return t.text()


def fib_big_model(data):
    n1, n2, d1, d2 = data
    n, d = n1 * n2, d1 * d2
    assert n >= 1 and d >= 1 and FW * (d + 2) <= 10000
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return (str(a % 10 ** d).zfill(d) + '\n').encode()


def fib_big_input(check):
    # F(4590) has 959 digits, written as 980; the check input cuts F(150)'s
    # 32 digits to 30.
    return bytes((2, 75, 1, 30)) if check else bytes((18, 255, 4, 245))


# --- divmod_stream -------------------------------------------------------
# N is n, counted down; U counts down from d in D, with Z0 Z1 U NZ its
# zero test, FLAG the flag that resets U from D and adds 1 to the quotient
# Q; R is the remainder, T a temporary.
DN, DD, DQ, DT, DFLAG, DZ0, DZ1, DU, DNZ, DR = range(10)


def divmod_stream():
    """Reads records (n, d) until the end of the input and writes n // d
    and n % d for each, as bytes: n turns of a countdown from d, reset
    from d when it reaches 0, when the quotient gains 1."""
    t = Text()
    t.add(DZ1, 1)
    t.read(DN)
    t.add(DN, 1)

    def record():
        t.add(DN, -1)
        t.read(DD)
        move(t, DD, {DU: 1, DT: 1})
        move(t, DT, {DD: 1})
        t.nl()

        def turn():
            t.add(DN, -1)
            t.add(DU, -1)
            zero_test(t, DZ1)
            t.add(DNZ, 1)
            t.add(DFLAG, 3)
            move(t, DNZ, {DFLAG: -1})

            def spend():
                # Once if U is not 0, twice if it is: the first turn is
                # taken back below.
                t.add(DFLAG, -1)
                t.add(DQ, 1)
                t.add(DU, -1)
                move(t, DD, {DU: 1, DT: 1})
                move(t, DT, {DD: 1})
            t.loop(DFLAG, spend)
            t.add(DQ, -1)
            t.add(DU, 1)
            move(t, DD, {DU: -1, DT: 1})
            move(t, DT, {DD: 1})
        t.loop(DN, turn)
        move(t, DD, {DR: 1, DT: 1})
        move(t, DT, {DD: 1})
        move(t, DU, {DR: -1})
        t.write(DQ)
        t.write(DR)
        for cell in (DQ, DR, DD):
            clear(t, cell)
        t.read(DN)
        t.add(DN, 1)
    t.loop(DN, record)
    return t.text()


def divmod_stream_model(data):
    assert len(data) % 2 == 0
    pairs = list(zip(data[::2], data[1::2]))
    assert all(1 <= n <= 254 and d >= 1 for n, d in pairs)
    return bytes(x for n, d in pairs for x in (n // d, n % d))


def divmod_stream_input(check):
    rng = random.Random(3)
    if check:
        pairs = [(n, d) for d in (1, 2, 3, 7, 10, 20, 128, 255)
                 for n in (1, 2, d - 1, d, d + 1, 2 * d, 253, 254) if 1 <= n <= 254]
        pairs += [(rng.randint(1, 254), rng.randint(1, 20)) for _ in range(400)]
    else:
        pairs = [(rng.randint(1, 254), rng.randint(1, 20)) for _ in range(200000)]
    return bytes(x for p in pairs for x in p)


# --- histogram -----------------------------------------------------------
# Element k of three cells from 0: a trail, an index and a count, the count
# of element k + 1 for letter k ('a' is 1); element 0's trail stops the way
# back.
HTRAIL, HINDEX, HCOUNT = range(3)
HW = 3


def histogram():
    """Counts the letters a..z of the input, until its end: per byte an
    index c - 96 carried by a walk over the elements ([->>>+<<<] each step,
    leaving a trail), a count added where it stops and a scan back
    `[-<<<]` that clears the trail. Writes the 26 counts (mod 256) as
    bytes."""
    t = Text()
    first = HW + HINDEX

    def step():
        move(t, first, {first + HW: 1})
        t.add(HW + HTRAIL, 1)
        t.add(first + HW, -1)

    def byte():
        t.add(first, -97)
        hand.walk(t, first, step, HW)
        t.add(HW + HCOUNT, 1)
        t.at(HTRAIL)
        t.emit('[-<<<]')
        t.pos = HTRAIL
        t.read(first)
        t.add(first, 1)
    t.read(first)
    t.add(first, 1)
    t.loop(first, byte)
    for k in range(2, 28):
        t.write(HW * k + HCOUNT)
    t.at(HW * 28 + HCOUNT)
    return t.text()


def histogram_model(data):
    assert all(97 <= c <= 122 for c in data)
    return bytes(data.count(c) % 256 for c in range(97, 123))


def histogram_input(check):
    rng = random.Random(4)
    letters = b'abcdefghijklmnopqrstuvwxyz'
    if check:
        # Every letter, and counts past 256.
        return letters + bytes(rng.choice(letters[:20]) for _ in range(20000)) + b'zz'
    return bytes(rng.choice(letters) for _ in range(4000000))


# --- life ----------------------------------------------------------------
# The game of life on LH rows of LW cells with a border of dead cells:
# (LH + 2) x (LW + 2) elements of 12 cells, row by row. S is the state, 1
# dead and 2 alive, so that a copy turns once or twice; M is 1 for the
# cells of the grid and the first element of rows 1..LH (the walks over a
# row and over the rows); N the next state. X1 and X2 are sums of the nine
# states around, X1 with the cell's own once and X2 with it nine times,
# each with its zero test (Z0A Z1A X1 DA, Z0B Z1B X2 DB). The counters are
# in the border's last row.
LM, LS, LN, LT, LZ0A, LZ1A, LX1, LDA, LZ0B, LZ1B, LX2, LDB = range(12)
LW = LH = 26
LE = 12
LROW = (LW + 2) * LE


def life_base(r, c):
    return (r * (LW + 2) + c) * LE


def life():
    """Reads the grid, LH x LW bytes of 1 or 2, and g1 and g2; runs g1 * g2
    generations, each a walk over the grid, row by row, that takes the next
    state as 1 + [X1 == 0] + [X2 == 0] (X1 is 0 for three alive of the
    nine, X2 for three alive around an alive cell), and a second walk that
    moves it in. Writes the grid, '.' dead and '/' alive, a line a row."""
    t = Text()
    border = life_base(LH + 1, 0)
    g1, g2, gt, g2c = border + 3, border + 4, border + 5, border + 6
    for r in range(LH + 2):
        for c in range(LW + 2):
            b = life_base(r, c)
            inner = 1 <= r <= LH and 1 <= c <= LW
            if inner or (1 <= r <= LH and c == 0):
                t.add(b + LM, 1)
            if inner:
                t.add(b + LZ1A, 1)
                t.add(b + LZ1B, 1)
                t.read(b + LS)
            else:
                t.add(b + LS, 1)
        t.nl()
    t.read(g1)
    t.read(g2)
    t.nl()

    def grid(body, row_end=None):
        # From the first element of row 1: over the rows, and in each over
        # its cells from the second element until the border's M of 0.
        t.at(life_base(1, 0) + LM)
        t.pos = LM

        def row():
            t.at(LE + LM)
            t.pos = LM
            walk(t, LM, body, LE)
            if row_end:
                row_end()
        walk(t, LM, row, LE)
        t.pos = border + LM

    def next_state():
        t.add(LX1, -12)
        t.add(LX2, -29)
        t.nl()
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                o = dr * LROW + dc * LE
                move(t, o + LS, {LX1: 1, LX2: 9 if o == 0 else 1, LT: 1})
                move(t, LT, {o + LS: 1})
                t.nl()
        zero_test(t, LZ1A)
        zero_test(t, LZ1B)
        # X1 is at least -3 and X2 at least -12: clearing them never turns
        # 256 times.
        t.add(LX1, 4)
        clear(t, LX1)
        t.add(LX2, 13)
        clear(t, LX2)
        t.add(LN, 5)
        t.add(LDA, 1)
        move(t, LDA, {LN: -1})
        t.add(LDB, 1)
        move(t, LDB, {LN: -1})

    def move_in():
        clear(t, LS)
        move(t, LN, {LS: 1})

    def generation():
        grid(next_state)
        grid(move_in)
    counted(t, g1, g2, gt, g2c, generation)

    def write_cell():
        t.add(LS, 45)
        t.write(LS)
        t.add(LS, -45)

    def line_feed():
        t.add(LN, 10)
        t.write(LN)
        t.add(LN, -10)
    grid(write_cell, line_feed)
    return t.text()


def life_model(data):
    """The grid as one integer, bit r * (LW + 1) + c for cell (r, c), with a
    column of 0 bits between rows, so that shifting it by the offset of a
    neighbour brings the neighbour's bits over all cells at once."""
    cells, (g1, g2) = data[:-2], data[-2:]
    assert len(cells) == LW * LH and set(cells) <= {1, 2} and g1 >= 1 and g2 >= 1
    wide = LW + 1
    live = sum(1 << (r * wide + c) for r in range(LH) for c in range(LW) if cells[r * LW + c] == 2)
    mask = sum(((1 << LW) - 1) << (r * wide) for r in range(LH))
    offsets = [dr * wide + dc for dr in (-1, 0, 1) for dc in (-1, 0, 1) if dr or dc]
    for _ in range(g1 * g2):
        # The count of alive neighbours mod 8 in bits b0 b1 b2 (8 is no
        # different from 0 for the rule).
        b0 = b1 = b2 = 0
        for o in offsets:
            m = live >> o if o > 0 else live << -o
            c0 = b0 & m
            b0 ^= m
            c1 = b1 & c0
            b1 ^= c0
            b2 ^= c1
        live = b1 & ~b2 & (b0 | live) & mask
    return b''.join(bytes(47 if live >> (r * wide + c) & 1 else 46 for c in range(LW)) + b'\n'
                    for r in range(LH))


def life_input(check):
    rng = random.Random(8 if check else 5)
    grid = bytes(2 if rng.random() < 0.35 else 1 for _ in range(LW * LH))
    return grid + (bytes((2, 40)) if check else bytes((60, 250)))


# --- search --------------------------------------------------------------
# Element k (1..n) of SW cells from 0 holds pattern byte k in PAT and
# byte k of the window, the last n bytes of the text, in WIN (both as
# c - 96); M is 1 for 1..n. X is the count of mismatches carried element
# to element and the difference of WIN and PAT, with Z0 Z1 X F its zero
# test; T is a temporary. Element n + 1 takes each new byte in WIN, and
# tests the count in X.
SM, SWIN, SPAT, ST, SZ0, SZ1, SX, SF = range(8)
SW = 9


def search():
    """Reads a pattern ending in a 0 byte, then a text until the end of the
    input, and writes '1' for each byte of the text where the pattern ends
    and '0' for the others: per byte a walk over the pattern that moves the
    window one element on, compares each byte with the pattern's by a zero
    test of the difference and carries the count of mismatches, which is
    tested at the end. The window starts as n bytes 'a'."""
    t = Text()
    e = SW

    def pattern_byte():
        t.add(e + SPAT, -96)
        for lane in (SM, SWIN, SZ1):
            t.add(e + lane, 1)
        t.at(e + SPAT)
        t.read(2 * e + SPAT)
    t.read(e + SPAT)
    hand.walk(t, e + SPAT, pattern_byte, e)
    # On element n + 1, called element 1 here.
    t.add(e + SZ1, 1)
    t.nl()

    def compare():
        move(t, SX, {e + SX: 1})
        clear(t, SWIN)
        move(t, e + SWIN, {SWIN: 1})
        move(t, SWIN, {SX: 1, ST: 1})
        move(t, ST, {SWIN: 1})
        move(t, SPAT, {SX: -1, ST: 1})
        move(t, ST, {SPAT: 1})
        zero_test(t, SZ1)
        move(t, SPAT, {SX: 1, ST: 1})
        move(t, ST, {SPAT: 1})
        clear(t, SX)
        # The next count gains [W != P].
        t.add(SF, 1)
        move(t, SF, {e + SX: 1})
        t.add(e + SX, -1)

    def byte():
        t.add(e + SWIN, -97)
        # Back to element 1, past the pattern by a scan to element 0.
        hand.scan(t, SM, -e)
        t.pos = SM
        t.at(e + SM)
        t.pos = SM
        t.nl()
        walk(t, SM, compare, e)
        t.pos = e + SM
        zero_test(t, e + SZ1)
        t.add(e + ST, 50)
        t.add(e + SF, 1)
        move(t, e + SF, {e + ST: -1})
        t.write(e + ST)
        clear(t, e + ST)
        clear(t, e + SX)
        t.read(e + SWIN)
        t.add(e + SWIN, 1)
    t.read(e + SWIN)
    t.add(e + SWIN, 1)
    t.loop(e + SWIN, byte)
    return t.text()


def search_model(data):
    pattern, text = data.split(b'\0', 1)
    assert pattern and SW * (len(pattern) + 2) <= 10000 and 255 not in text
    window = b'a' * len(pattern) + text
    n = len(pattern)
    return bytes(49 if window[j + 1:j + 1 + n] == pattern else 48 for j in range(len(text)))


def search_input(check):
    rng = random.Random(6)
    if check:
        # Overlapping matches, and a text whose first bytes end the pattern
        # in the window of 'a's it starts with.
        pattern = b'aabaa'
        text = b'baabaabaa' + bytes(rng.choice(b'ab') for _ in range(30000))
    else:
        pattern = b'abcabbca'
        text = bytes(rng.choice(b'abc') for _ in range(2500000))
    return pattern + b'\0' + text


PROGRAMS = {
    'print_str': (print_str, print_str_model, print_str_input),
    'shift_block': (shift_block, shift_block_model, shift_block_input),
    'fib_big': (fib_big, fib_big_model, fib_big_input),
    'divmod_stream': (divmod_stream, divmod_stream_model, divmod_stream_input),
    'histogram': (histogram, histogram_model, histogram_input),
    'life': (life, life_model, life_input),
    'search': (search, search_model, search_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS)
