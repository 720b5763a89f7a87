#!/usr/bin/env python3
"""Writes programs/long_body.b: N (the first input byte) times a loop run as
many times as the next input byte says, its body
about 8000 commands of arithmetic spread over 40
cells. A `[-]+` on a cell that holds 1 keeps the body from being a plain
linear loop without costing the compiled C a long inner loop."""
import random

rng = random.Random(2026)
body = []
at = 1  # the loop counter's cell
for _ in range(1200):
    target = rng.randint(3, 40)
    body.append(('>' if target > at else '<') * abs(target - at))
    at = target
    body.append(rng.choice('+-') * rng.randint(1, 6))
    if rng.random() < 0.05:
        body.append('<' * (at - 2) + '[-]+' + '>' * (at - 2))
body.append('<' * (at - 1))
lines = [',', '[', ' >,', ' [', ' >[-]+<']
text = ''.join(body)
lines += ['  ' + text[i:i + 72] for i in range(0, len(text), 72)]
lines += ['  -', ' ]', ' <-', ']', '>>>' + '.>' * 38]
with open('programs/long_body.b', 'w') as f:
    f.write('\n'.join(lines) + '\n')
