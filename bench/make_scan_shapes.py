#!/usr/bin/env python3
"""Writes strided_scans of programs/, a program whose time goes into long
scans of strides 2, 3 and 4 over records whose other cells are a mix of
0s and others: three lists of records of 2, 3 and 4 cells, one after the
other on the tape, that grow and shrink by counts read from the input.
Each push or pop walks from the list's home to its far end, does a little
work there and walks back.

A record's first cell is its marker, always odd, so never 0; its other
cells each hold a multiple of 32, 64 or 128, so that they are 0 a good
part of the time and a scan has to stop on its own lane only. The cell
before the first record (the home) and the one after the last have
markers of 0. `[` never skips, so a scan from either of them takes its
first step before it tests. The shapes, for records of three cells (+64
standing for 64 `+`):

    [>>>]           from the home to the first record whose marker is 0,
                    one past the last;
    <<[-64>>++>+64>+128>+64<<<<<]>>>>>[-64<<<<<+64>>>>>]
                    a copy loop, one per other cell of the record before,
                    moving it by steps of its multiple (a cell of
                    multiples of 64 turns 1 to 4 times, 4 for 0) into the
                    new record and a temporary a record further on, and
                    moved back: the new record is made from the one
                    before, its marker 1 + 2t for the t turns of the first
                    copy loop, then constants are added to it;
    <<[-64<<<+64>>>]>[+128<<<+128>>>]<<[-]
                    a pop: the last record's other cells moved into the
                    one before it, its marker cleared;
    [<<<]           from the far end back to the home, whose marker is 0.

The lists are walked the same way by `[>>]` and `[<<]` and by `[>>>>]` and
`[<<<<]`. After the pops of each input record a walk to the far end writes
the list's last record, and at the end of the input each list is written,
record by record, by a walk over its markers: a pop adds what it takes
into the record before, so every record pushed and popped on the way
counts in what is written.

    python3 bench/make_scan_shapes.py               writes the program
    python3 bench/make_scan_shapes.py input NAME [check]
                                                    writes NAME's input
    python3 bench/make_scan_shapes.py check CMD...  runs each CMD (a
        command taking the text as argument, `c` for the C translation or
        `walk` for the plain interpreter of make_control_shapes.py, on the
        check inputs only) on the check and the real inputs and compares
        its output with a Python model of the same computation
"""
import math
import random

import make_hand_shapes as hand
from make_shapes import Text, move
from make_stream_shapes import walk, clear
from make_control_shapes import stream, plain_walk
from make_walk_shapes import count


# --- strided_scans -------------------------------------------------------
# One list per record width W of 2, 3 and 4, in that order from cell 0:
# the counts G and S of its pushes and pops, its home H (a record whose
# marker is 0), then up to SS_CAP[W] records and two records' room beyond
# the last, the first empty one and the temporary after it. Lane 0 of a
# record is its marker, lane l > 0 holds multiples of SS_UNIT[W][l].
SS_WIDTHS = (2, 3, 4)
SS_CAP = {2: 1500, 3: 1000, 4: 800}
SS_UNIT = {2: (1, 32), 3: (1, 64, 128), 4: (1, 64, 128, 32)}
# How a push makes the new record from the one before: a copy loop per
# other lane of the one before, (its lane, what each turn adds to each lane
# of the new record), then constants added to the new record. The first
# loop adds 2 to the marker a turn, so that the marker is 1 + 2t.
SS_PUSH = {
    2: ([(1, {0: 2, 1: 5 * 32})], {0: 1, 1: 3 * 32}),
    3: ([(1, {0: 2, 1: 64, 2: 128}), (2, {1: 2 * 64, 2: 128})], {0: 1, 1: 64}),
    4: ([(3, {0: 2, 3: 5 * 32, 1: 64}), (1, {1: 64, 2: 128}), (2, {1: 2 * 64, 2: 128})],
        {0: 1, 3: 32}),
}


def ss_homes():
    homes, cell = {}, 0
    for w in SS_WIDTHS:
        homes[w] = cell + 2
        cell += 2 + w * (SS_CAP[w] + 3)
    assert cell <= 10000
    return homes


def steps(t, src, unit, targets):
    """Moves src, a multiple of unit, by steps of unit, adding k a step to
    each target (a dict cell -> k): src / unit turns, 256 / unit for 0."""
    def body():
        hand.add_mod(t, src, -unit)
        for cell, k in targets.items():
            hand.add_mod(t, cell, k)
    t.loop(src, body, inline=True)


def far_end(t, h, w, work):
    """A scan from the home h to the first empty record, `work` there (its
    cells named from 0, the empty record, so the last one is -w), and a
    scan back from the cell `work` ends on, which must be a marker, to the
    home."""
    hand.scan(t, h, w)
    t.pos = 0
    work()
    t.emit('[' + '<' * w + ']')
    t.pos = h
    t.nl()


def ss_push(t, h, w):
    units = SS_UNIT[w]
    loops, consts = SS_PUSH[w]

    def work():
        p, tmp = -w, w
        for lane, adds in loops:
            steps(t, p + lane, units[lane], {**adds, tmp: units[lane]})
            steps(t, tmp, units[lane], {p + lane: units[lane]})
        for lane, k in consts.items():
            hand.add_mod(t, lane, k)
        t.at(0)
    far_end(t, h, w, work)


def ss_pop(t, h, w):
    units = SS_UNIT[w]

    def work():
        last, prev = -w, -2 * w
        for lane in range(1, w):
            steps(t, last + lane, units[lane], {prev + lane: units[lane]})
        clear(t, last)
    far_end(t, h, w, work)


def strided_scans():
    """Reads a seed x for each cell of each list's first record (the
    marker 2x + 1, another cell x times its multiple), then records of six
    counts g2 s2 g3 s3 g4 s4 until the end of the input: per record, for
    each list, g pushes, then s pops, then a walk to the far end that
    writes the last record. At the end writes every record of each list."""
    t = Text()
    homes = ss_homes()
    for w in SS_WIDTHS:
        h, g = homes[w], homes[w] - 2
        for lane in range(w):
            t.read(g)
            move(t, g, {h + w + lane: 2 if lane == 0 else SS_UNIT[w][lane]})
        t.add(h + w, 1)
        t.nl()

    def record():
        for w in SS_WIDTHS:
            h, g, s = homes[w], homes[w] - 2, homes[w] - 1
            t.nl()
            if w != SS_WIDTHS[0]:
                t.read(g)
            t.loop(g, lambda: (ss_push(t, h, w), t.add(g, -1)))
            t.read(s)
            t.loop(s, lambda: (ss_pop(t, h, w), t.add(s, -1)))
            far_end(t, h, w, lambda: ([t.write(-w + lane) for lane in range(w)], t.at(0)))
            t.nl()
    stream(t, homes[SS_WIDTHS[0]] - 2, record)
    t.nl()

    for w in SS_WIDTHS:
        h = homes[w]
        walk(t, h + w, lambda: [t.write(h + w + lane) for lane in range(w)], w)
        hand.scan(t, h + w, -w)
        t.pos = h
        t.nl()
    return t.text()


def ss_turns(v, unit):
    """The turns of a loop taking unit from v until 0."""
    assert v % unit == 0
    return v // unit if v else 256 // unit


def strided_scans_model(data):
    """The lists as Python lists of records, each record its small numbers:
    the marker, then a in 0..7 (W = 2); a in 0..3, b in 0..1 (W = 3); a in
    0..3, b in 0..1, c in 0..7 (W = 4), written as multiples of 32, 64,
    128 and 32."""
    seeds, rest = data[:9], data[9:]
    assert len(seeds) == 9
    lists = {2: [[2 * seeds[0] + 1, seeds[1] % 8]],
             3: [[2 * seeds[2] + 1, seeds[3] % 4, seeds[4] % 2]],
             4: [[2 * seeds[5] + 1, seeds[6] % 4, seeds[7] % 2, seeds[8] % 8]]}
    mods = {2: (8,), 3: (4, 2), 4: (4, 2, 8)}

    def push(w, rec):
        if w == 2:
            m, a = rec
            return [1 + 2 * (a or 8), (5 * a + 3) % 8]
        if w == 3:
            m, a, b = rec
            return [1 + 2 * (a or 4), (a + 2 * b + 1) % 4, (a + b) % 2]
        m, a, b, c = rec
        return [1 + 2 * (c or 8), (a + c + 2 * b) % 4, (a + b) % 2, (5 * c + 1) % 8]

    def cells(w, rec):
        return bytes([rec[0] & 255] + [x * u for x, u in zip(rec[1:], SS_UNIT[w][1:])])

    out, k = bytearray(), 0
    while k < len(rest) and rest[k] != 255:
        counts = [rest[k + i] if k + i < len(rest) else 255 for i in range(6)]
        k += 6
        for i, w in enumerate(SS_WIDTHS):
            lst = lists[w]
            for _ in range(count(counts[2 * i])):
                lst.append(push(w, lst[-1]))
                assert len(lst) <= SS_CAP[w]
            for _ in range(count(counts[2 * i + 1])):
                assert len(lst) >= 2
                last = lst.pop()
                lst[-1] = [lst[-1][0]] + [(x + y) % n for x, y, n in zip(lst[-1][1:], last[1:], mods[w])]
            out += cells(w, lst[-1])
    for w in SS_WIDTHS:
        for rec in lists[w]:
            out += cells(w, rec)
    return bytes(out)


def ss_counts(rng, length, target, cap):
    """g and s (1 .. 254) that take a list of `length` records towards
    `target`, never past cap after its pushes nor below 1 after its pops."""
    base = rng.randrange(8, 100)
    d = target - length
    g, s = base + max(0, min(d, 140)), base + max(0, min(-d, 140))
    g = max(1, min(g, cap - length, 254))
    s = max(1, min(s, length + g - 1, 254))
    return g, s


def strided_scans_input(check):
    if check:
        # Seeds of 0, 1, 255 and others, so that markers of 1 and 255 and
        # cells of 0 start the lists; counts of 0 (256 pushes or pops) and
        # 1 on each list, the lists grown past 256 records, taken back to
        # two by pops of many records at once and to one, single pushes
        # and pops on lists of one record, then lists of 20 to 40 records
        # at the end.
        seeds = (0, 255, 1, 0, 255, 255, 7, 1, 0)
        records = (0, 1, 3, 1, 200, 3,
                   1, 1, 1, 1, 1, 1,
                   70, 2, 0, 1, 0, 0,
                   1, 0, 60, 0, 100, 1,
                   1, 60, 1, 1, 1, 0,
                   7, 15, 1, 61, 1, 41,
                   1, 2, 1, 2, 1, 2,
                   1, 1, 1, 1, 1, 1,
                   40, 2, 30, 1, 20, 1,
                   1, 1, 2, 1, 3, 1)
        return bytes(seeds + records)
    rng = random.Random(2030)
    seeds = tuple(rng.randrange(256) for _ in range(9))
    lengths = {w: 1 for w in SS_WIDTHS}
    periods = {2: 550, 3: 400, 4: 680}
    records = []
    for i in range(1500):
        for w in SS_WIDTHS:
            cap = SS_CAP[w] - 20
            target = 1 + (cap - 40) * (0.5 - 0.5 * math.cos(2 * math.pi * i / periods[w]))
            g, s = ss_counts(rng, lengths[w], int(target), cap)
            lengths[w] += g - s
            records += (g, s)
    return bytes(seeds + tuple(records))


PROGRAMS = {
    'strided_scans': (strided_scans, strided_scans_model, strided_scans_input),
}


if __name__ == '__main__':
    hand.main(PROGRAMS, {'walk': plain_walk})
