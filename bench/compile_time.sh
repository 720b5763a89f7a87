#!/usr/bin/env bash
# Times translating and compiling texts of about 128 KiB, each run once in a
# fresh process as a user would, with its page faults and cold caches, and
# reports the median wall-clock time and the peak resident set size.
#
# Every text ends with `x`, an invalid byte: the run goes through the text
# once, quickly, and stops there with "Invalid operant!", which is checked,
# so that what is timed is translation (and compiling), not running. bfuck
# compiles a stretch of a text at a jump back, which these texts never make;
# each is timed again with build/compile_whole, which compiles the whole
# text before it runs, as bfuck would if all of it ran again. A text of two
# bytes (`+x`) is timed the same way, for the cost of starting a process at
# all.
#
#   bash bench/compile_time.sh [runs]     (default 20 runs per text)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${1:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target bfuck compile_whole >/dev/null
bfuck=$root/build/bfuck
whole=$root/build/compile_whole

python3 - "$here" "$work" <<'PY'
import random, sys
here, work = sys.argv[1:]
sys.path.insert(0, here)
import make_shapes

# One argument holds at most 128 KiB, its 0 included, and each text gets
# the `x`.
LIMIT = 128 * 1024 - 2


def random_mix(seed=2028):
    """Random commands, `.` and `,` among them, about 10 % brackets. Each
    loop's body ends with [-], so the loop turns once; the pointer is kept
    on the tape, so the one pass ends at the `x`."""
    rng = random.Random(seed)
    out, pos, depth = [], 0, 0
    while len(out) < LIMIT - 4 * depth - 8:
        r = rng.random()
        if r < 0.026:
            out.append('[')
            depth += 1
        elif r < 0.052 and depth:
            out.extend('[-]]')
            depth -= 1
        else:
            c = rng.choice('+-<>.,+-<>')
            if c == '<' and pos == 0 or c == '>' and pos == 9999:
                c = '+'
            pos += c == '>'
            pos -= c == '<'
            out.append(c)
    out.extend('[-]]' * depth)
    return ''.join(out)


def nested():
    n = (LIMIT - 1) // 2
    return '[' * n + ']' * n


def written():
    """big_nest_a's generator, grown to about 128 KiB; with no input every
    loop in it turns once."""
    size = 120 * 1024
    while True:
        text = make_shapes.big_nest_a(size=size)
        if len(text) <= LIMIT - 1:
            return text
        size -= 1024


def tiny_loops():
    """Loops of one output each, as dense as loops come."""
    return '[.]' * ((LIMIT - 1) // 3)


def walking_loops():
    """Loops that walk the tape, as dense as they come, each turning once
    on the same cell."""
    return '[+>]<' * ((LIMIT - 1) // 5)


texts = {'random': random_mix(), 'nested': nested(), 'tiny_loops': tiny_loops(),
         'walking_loops': walking_loops(), 'big_nest_a': written(), 'start': '+'}
for name, text in texts.items():
    with open(f'{work}/{name}.b', 'w') as f:
        f.write(text + 'x')
PY

measure() {
    # Prints the wall-clock time of one run in ms.
    python3 - "$@" <<'PY'
import subprocess, sys, time
start = time.perf_counter()
run = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
ms = (time.perf_counter() - start) * 1000
if run.returncode != 1 or not run.stdout.endswith(b'[:-(] Error: Invalid operant!\n'):
    sys.exit(f'the run did not end at the last byte: status {run.returncode}, {run.stdout[-60:]!r}')
print(f'{ms:.3f}')
PY
}

peak_rss() {
    # Peak RSS in KiB, from GNU time where there is one; otherwise from the
    # kernel's count for a child of Python, which counts Python's own pages
    # from before the exec too, and so is an upper bound.
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/rss" "$@" </dev/null >/dev/null || true
        tail -n 1 "$work/rss"
    else
        python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, "(upper bound)")' "$@"
    fi
}

time_text() {
    # Prints the median time and the peak RSS of runs of the text in $2 by
    # the program $1.
    local text
    text=$(cat "$2")
    : > "$work/times"
    for _ in $(seq "$runs"); do
        measure "$1" "$text" >> "$work/times"
    done
    rss=$(peak_rss "$1" "$text")
    python3 -c 'import statistics, sys
print(f"{statistics.median(float(line) for line in open(sys.argv[1])):.2f} ms | {sys.argv[2]} KiB")' \
        "$work/times" "$rss"
}

# Each text twice: by bfuck, where no loop jumps back and the run never
# compiles anything, and compiled whole before it runs.
printf '| text | bytes | brackets | bfuck | peak RSS | compiled whole | peak RSS |\n'
printf '|---|---|---|---|---|---|---|\n'
for name in start random nested tiny_loops walking_loops big_nest_a; do
    straight=$(time_text "$bfuck" "$work/$name.b")
    compiled=$(time_text "$whole" "$work/$name.b")
    python3 - "$name" "$work/$name.b" "$straight" "$compiled" <<'PY'
import sys
name, path, straight, compiled = sys.argv[1:]
text = open(path).read()
brackets = sum(text.count(c) for c in '[]') / len(text)
print(f'| {name} | {len(text)} | {brackets:.0%} | {straight} | {compiled} |')
PY
done
