#!/usr/bin/env python3
"""Writes programs/long_body.b. It fills M * 255 cells with 1 (M is the first
input byte), then N times (the second byte) runs two loops that travel the
filled cells, one right and one left, each with a body of about 4000
commands that add even amounts to the 41 cells behind it, so the cells stay
odd and the loops end at the zero cells around them."""
import random

rng = random.Random(2026)


def body(direction):
    """Commands for one turn: adds to offsets 0 .. 40 behind the pointer,
    then one step in `direction` (+1 right, -1 left)."""
    out, at = [], 0
    for _ in range(1300):
        target = -direction * rng.randint(0, 40)
        out.append(('>' if target > at else '<') * abs(target - at))
        at = target
        out.append(rng.choice('+-') * (2 * rng.randint(1, 3)))
    out.append(('>' if at < direction else '<') * abs(direction - at))
    return ''.join(out)


def wrap(text):
    return ['  ' + text[i:i + 72] for i in range(0, len(text), 72)]


lines = [
    ',>>>+<<<',                          # c0 = M; c3 = 1 starts the filled cells
    '[', '  >>>[>]-[[->+<]+>-]<[<]<<-', ']',
    ',',                                 # c0 = N
    '[',
    '  >>' + '>' * 41,                   # c2 is zero; start 41 cells on, at c43
    '[',
] + wrap(body(+1)) + [
    ']',
    '<' * 41,                            # 41 cells back from the zero after them
    '[',
] + wrap(body(-1)) + [
    ']',
    '<<-',                               # from c2 to c0
    ']',
    '>>>' + '.>' * 40,
]
with open('programs/long_body.b', 'w') as f:
    f.write('\n'.join(lines) + '\n')
