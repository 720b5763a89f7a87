#!/usr/bin/env python3
"""Writes the branch programs of programs/: bigint_cmp and lexer, programs
whose work is a chain of zero tests in every turn of their hot loop, on
layouts wider or other than the one-cell test of make_hand_shapes.py: a
comparison of 3-byte numbers by subtraction with borrows, the borrows
found by tests of several flags at once, and a tokenizer that classifies
every byte of a text by a chain of tests run leftwards and with a stride
of 2, and counts tokens in 3-byte counters.

`[` never skips, so a program decides by where the pointer goes. The zero
test of make_hand_shapes.py, `[>]+[<]` from `one` on cells z = 0, one = 1,
x, f = 0, works as well on a wider layout and in other directions:

    z one x1 x2 .. xn f   `[>]+[<]` from one: the scan stops on the first
                          of x1 .. xn that is 0, or on f when none is; so
                          on flags of 0 or 1, f becomes their AND, and the
                          first flag that was 0 becomes 1 (dropped after);
    f x one z             `[<]+[>]` from one, the same test leftwards;
    z . one . x . f       `[>>]+[<<]` from one, the same test on every
                          second cell, the cells between belonging to
                          another layout (x's own mirrored frame, or a
                          second test interleaved with the first).

    python3 bench/make_branch_shapes.py               writes the programs
    python3 bench/make_branch_shapes.py input NAME [check]
                                                      writes NAME's input
    python3 bench/make_branch_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import random

import make_hand_shapes as hand
from make_shapes import Text, copy
from make_stream_shapes import clear
from make_control_shapes import drop_flag, stream, plain_walk


def moves(d):
    return '>' * d if d > 0 else '<' * -d


def zero_test(t, one, step=1):
    """The test from `one` by `step` (negative: leftwards): x = one + step,
    f = one + 2 * step, z = one - step. Ends on z."""
    t.at(one)
    t.emit('[' + moves(step) + ']+[' + moves(-step) + ']')
    t.pos = one - step


def merged(*dicts):
    out = {}
    for d in dicts:
        for cell, k in d.items():
            out[cell] = out.get(cell, 0) + k
    return {cell: k for cell, k in out.items() if k}


def test(t, one, step=1, zero_to=(), nonzero_to=(), x_gain=1):
    """The zero test of x = one + step: each cell of zero_to (a dict cell ->
    k) gains k * [x == 0], each of nonzero_to k * [x != 0], and x ends
    x - [x != 0] + x_gain * [x != 0] (x_gain 1: x as it was). f ends 0."""
    zero_to, nonzero_to = dict(zero_to), dict(nonzero_to)
    x, f = one + step, one + 2 * step
    zero_test(t, one, step)
    # x gained [x == 0], f is [x != 0].
    for cell, k in zero_to.items():
        t.add(cell, k)
    t.add(x, -1)
    hand.spend(t, f, merged({x: x_gain}, nonzero_to, {c: -k for c, k in zero_to.items()}))


def wide_and(t, one, n, to, step=1):
    """The test of n flags (0 or 1) at one + step .. one + n * step: each
    cell of `to` gains k times their AND, the flags end 0."""
    zero_test(t, one, step)
    for i in range(1, n + 1):
        drop_flag(t, one + i * step)
    hand.spend(t, one + (n + 1) * step, to)


class Cells:
    """Hands out cells from `first` on, frame by frame."""

    def __init__(self, first):
        self.next = first
        self.ones = []

    def take(self, n):
        first = self.next
        self.next += n
        return first

    def frame(self, n):
        """A test frame z one x1 .. xn f; returns `one`."""
        one = self.take(n + 3) + 1
        self.ones.append(one)
        return one


# --- bigint_cmp ----------------------------------------------------------
# The remainder R = a - (what has been taken of b), four bytes r0..r3 low
# first, each x of a one-cell frame; b's bytes c0..c2 the same. W[j][k]
# is the frame z one w q_j .. q_k f of the borrow from byte k into k + 1
# when 1 is taken from byte j: w = [c_j != 0], q_i = [r_i == 0].
def bigint_cmp():
    """Reads T, then records 1 a0 a1 a2 b0 b1 b2 (low first) until a 0,
    and writes for each a byte 0, 1 or 2: a < b, a = b, a > b. R starts as
    a; then T turns take, for each byte j of b still above 0, 1 from that
    byte and 256^j from R, with the borrows: 1 from r_k for k > j when
    c_j was not 0 and r_j .. r_(k-1) were all 0 (an AND of flags, a frame
    for each k). After T = 255 turns (the inputs' T) R = a - b, r3 is 255
    when a < b, and a = b when r0, r1, r2 are all 0 (an AND of their three
    zero flags). The model takes min(b_j, T) from a for any T."""
    t = Text()
    mark, turns, cnt, tmp, out = range(5)
    cells = Cells(6)
    c_one = [cells.frame(1) for _ in range(3)]
    r_one = [cells.frame(1) for _ in range(4)]
    w_one = [{k: cells.frame(k - j + 2) for k in range(j, 3)} for j in range(3)]
    e_one = cells.frame(3)
    c = [one + 1 for one in c_one]
    r = [one + 1 for one in r_one]
    for one in cells.ones:
        t.add(one, 1)
    t.nl()
    t.read(turns)
    t.nl()

    def take(j):
        """1 from c_j (when not 0) and 256^j from R, with its borrows."""
        for k in range(j, 3):
            # q_k into each frame W[j][m], m >= k, as flag k - j + 2.
            test(t, r_one[k], zero_to={w_one[j][m] + k - j + 2: 1 for m in range(k, 3)})
        test(t, c_one[j], nonzero_to=merged({w_one[j][m] + 1: 1 for m in range(j, 3)}, {r[j]: -1}),
             x_gain=0)
        t.nl()
        for k in range(j, 3):
            wide_and(t, w_one[j][k], k - j + 2, {r[k + 1]: -1})
        t.nl()

    def turn():
        t.add(cnt, -1)
        for j in range(3):
            take(j)

    def record():
        t.add(mark, -1)
        for x in r[:3] + c:
            t.read(x)
        copy(t, turns, cnt, tmp)
        t.nl()
        t.loop(cnt, turn)
        for k in range(3):
            test(t, r_one[k], zero_to={e_one + k + 1: 1})
        t.add(out, 2)
        wide_and(t, e_one, 3, {out: -1})
        # r3 is 0 or 255: 2 taken from out when 255, and r3 back to 0.
        test(t, r_one[3], nonzero_to={out: -2}, x_gain=2)
        t.write(out)
        t.add(out, 1)
        clear(t, out)
        t.read(mark)
        t.nl()
    t.read(mark)
    t.loop(mark, record)
    return t.text()


def bigint_cmp_model(data):
    turns = data[0] or 256
    body = data[1:]
    assert len(body) % 7 == 1 and body[-1] == 0
    out = bytearray()
    for i in range(0, len(body) - 1, 7):
        rec = body[i:i + 7]
        assert rec[0] == 1
        a = rec[1] | rec[2] << 8 | rec[3] << 16
        b = sum(min(rec[4 + j], turns) << 8 * j for j in range(3))
        out.append(0 if a < b else 1 if a == b else 2)
    return bytes(out)


def bigint_records(pairs, turns=255):
    out = bytearray([turns])
    for a, b in pairs:
        out += bytes((1, a & 255, a >> 8 & 255, a >> 16, b & 255, b >> 8 & 255, b >> 16))
    return bytes(out + b'\0')


def bigint_pair(rng):
    """Pairs that differ in their top byte, only below it, or not at all."""
    a = rng.randrange(1 << 24)
    kind = rng.randrange(6)
    if kind == 0:
        return a, a
    if kind in (1, 2):
        keep = 0xff0000 if kind == 1 else 0xffff00
        return a, (a & keep) | (rng.randrange(1 << 24) & ~keep & 0xffffff)
    return a, rng.randrange(1 << 24)


def bigint_cmp_input(check):
    rng = random.Random(21)
    if check:
        # Borrows through every byte and past the top, bytes 0 and 255 in
        # each place, equal numbers, and a difference of 1 each way.
        edges = [(0, 0), (0, 1), (1, 0), (0xffffff, 0xffffff), (0xffffff, 0), (0, 0xffffff),
                 (0x010000, 0x00ffff), (0x00ffff, 0x010000), (0x000100, 0x0000ff),
                 (0x0000ff, 0x000100), (0xff00ff, 0xff00fe), (0x800000, 0x7fffff),
                 (0x123456, 0x123456), (0x123456, 0x123457), (0x123457, 0x123456),
                 (0xff0000, 0xfeffff), (0x00ff00, 0x00ff00), (0x010101, 0x000000)]
        return bigint_records(edges + [bigint_pair(rng) for _ in range(12)])
    return bigint_records(bigint_pair(rng) for _ in range(40000))


# --- lexer ---------------------------------------------------------------
# The byte x sits in two frames at once: z2 . one2 . x . f2 (stride 2,
# forward) and fm x onem zm (mirrored), zm = f2. The token state's two
# ANDs are frames of stride 2 interleaved: zA zB oneA oneB a1 b1 a2 b2 fA
# fB. A counter is three bytes, low first, the two low ones x of one-cell
# frames for the test of byte + 1 (a carry when it is 255), with the frames
# of its carries' ANDs: g p0 (into the middle byte), g p0 p1 (into the top).
WS, DIGIT, LETTER, PUNCT = range(4)
LEXER_CLASSES = (
    [(9, WS, 2), (10, WS, 2), (32, WS, 2)]
    + [(c, DIGIT, -1) for c in range(48, 58)]
    + [(c, LETTER, 2) for c in range(65, 91)] + [(95, LETTER, -1)]
    + [(c, LETTER, -1) for c in range(97, 123)]
)


def lexer():
    """Counts the tokens of a text until the end of the input: names (a
    run of letters, digits and _ that starts with a letter or _), numbers
    (such a run that starts with a digit), other bytes than white space
    (9, 10, 32), one token each, and lines. Per byte a chain of 66 zero
    tests of x - v for the bytes v of the classes, leftwards or with a
    stride of 2 (the byte x taken down from v to the next), the start of a
    name or a number found by two interleaved ANDs with the state
    [the last byte was not a letter or digit], and each count's carries by
    tests of its two low bytes and ANDs, leftwards for two counters of the
    four. Writes the four counts as 3 bytes each, low first."""
    t = Text()
    name, number, alnum, punct, nl = range(5)
    x = 9
    z2, one2, onem = x - 4, x - 2, x + 1
    st = 12                           # zA zB oneA oneB a1 b1 a2 b2 fA fB
    one_a, one_b = st + 2, st + 3
    a1, b1, a2, b2 = st + 4, st + 5, st + 6, st + 7
    cells = Cells(st + 10)
    counters = []
    for n in range(4):
        step = 1 if n % 2 == 0 else -1
        low = [cells.frame(1) for _ in range(2)]   # the test of byte + 1
        top = cells.take(1)
        if step == 1:
            k1, k2 = cells.frame(2), cells.frame(3)
        else:
            # Mirrored, from the left: f p0 g one z and f p1 p0 g one z.
            k1 = cells.take(5) + 3
            k2 = cells.take(6) + 4
            cells.ones += [k1, k2]
        counters.append((low, top, k1, k2, step))
    for one in cells.ones + [one2, onem, one_a, one_b]:
        t.add(one, 1)
    t.add(a2, 1)                      # the state: no letter or digit before
    t.add(b2, 1)
    t.nl()

    def count(n, flag):
        """Spends `flag` (0 or 1) into counter n."""
        low, top, k1, k2, step = counters[n]
        # [byte 0 == 255] into both ANDs, [byte 1 == 255] into the second.
        flags = ({k1 + 2 * step: 1, k2 + 2 * step: 1}, {k2 + 3 * step: 1})
        for one, to in zip(low, flags):
            t.add(one + 1, 1)
            test(t, one, zero_to=to)
            t.add(one + 1, -1)
        t.nl()
        hand.spend(t, flag, {k1 + step: 1, k2 + step: 1, low[0] + 1: 1})
        wide_and(t, k1, 2, {low[1] + 1: 1}, step)
        wide_and(t, k2, 3, {top: 1}, step)
        t.nl()

    def one_byte():
        t.add(punct, 1)
        at = 0
        for v, kind, step in LEXER_CLASSES:
            t.add(x, at - v)
            at = v
            if kind == WS:
                to = {punct: -1, nl: 1} if v == 10 else {punct: -1}
            else:
                to = {punct: -1, alnum: 1, b1 if kind == DIGIT else a1: 1}
            test(t, one2 if step == 2 else onem, step, zero_to=to)
            t.nl()
        # A name starts on a letter, a number on a digit, after a byte
        # that is neither: [oneA] a1 a2 and [oneB] b1 b2, a stride of 2.
        wide_and(t, one_a, 2, {name: 1}, 2)
        wide_and(t, one_b, 2, {number: 1}, 2)
        t.add(a2, 1)
        hand.spend(t, alnum, {a2: -1, b2: -1})
        t.add(b2, 1)
        t.nl()
        count(0, name)
        count(1, number)
        count(2, punct)
        count(3, nl)
    stream(t, x, one_byte)
    t.nl()
    for low, top, _, _, _ in counters:
        t.write(low[0] + 1)
        t.write(low[1] + 1)
        t.write(top)
    return t.text()


def lexer_model(data):
    assert 255 not in data
    kinds = {v: kind for v, kind, _ in LEXER_CLASSES}
    counts, before = [0, 0, 0, 0], False
    for ch in data:
        kind = kinds.get(ch, PUNCT)
        word = kind in (DIGIT, LETTER)
        counts[0] += kind == LETTER and not before
        counts[1] += kind == DIGIT and not before
        counts[2] += kind == PUNCT
        counts[3] += ch == 10
        before = word
    return b''.join(bytes((n & 255, n >> 8 & 255, n >> 16 & 255)) for n in counts)


def lexer_source(rng, size):
    """A text like program source: names, numbers, operators and brackets,
    strings, comments, indents and line feeds."""
    names = [rng.choice('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_')
             + ''.join(rng.choice('abcdefghijklmnopqrstuvwxyz_0123456789')
                       for _ in range(rng.randint(0, 9))) for _ in range(400)]
    ops = ['=', '+', '-', '*', '/', '==', '!=', '<=', '>=', '&&', '||', '<<', '->', '%', '.', ':']
    out, n = [], 0
    while n < size:
        parts = ['    ' * rng.randint(0, 3)]
        for _ in range(rng.randint(1, 8)):
            r = rng.random()
            if r < 0.45:
                parts.append(rng.choice(names))
            elif r < 0.65:
                parts.append(str(rng.choice((rng.randint(0, 9), rng.randint(0, 99999), rng.getrandbits(32)))))
            elif r < 0.70:
                parts.append('"' + rng.choice(names) + ' ' + rng.choice(names) + '"')
            else:
                parts.append(rng.choice(ops))
            parts.append(rng.choice((' ', ' ', '', '(', ')', ', ', '[', ']')))
        parts.append(rng.choice((';', '{', '}', ';', '', ' # ' + rng.choice(names))))
        line = ''.join(parts) + rng.choice(('\n', '\n', '\n', '\t\n', '\n\n'))
        out.append(line)
        n += len(line)
    return ''.join(out).encode()


def lexer_input(check):
    rng = random.Random(22)
    if check:
        # Every byte 0..254 and its neighbours in a name, a number and
        # alone; runs of white space; counts of each kind past 256 (past
        # 65536 in the real input).
        data = bytes(range(255)) + b' ' + b' '.join(b'a%cb 1%c2 %c' % (c, c, c) for c in range(255))
        data += b' x1 1x _9 9_ Z0 @a `z [0] {_} \t\n\n'
        data += b'x\n' * 160 + b'\n' * 100
        return data + lexer_source(rng, 3000)
    return lexer_source(rng, 2 * 1024 * 1024)


PROGRAMS = {
    'bigint_cmp': (bigint_cmp, bigint_cmp_model, bigint_cmp_input),
    'lexer': (lexer, lexer_model, lexer_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
