#!/usr/bin/env bash
# Times bfuck against each program's C translation (gcc -O2), side by side,
# after checking that both write the same bytes on the check input and the
# timed input of run.sh. Does not build bfuck: BFUCK_BUILD names the build
# directory to take it from (default build), so that a build under work
# can be compared without touching anyone else's.
#
#   BFUCK_BUILD=build-shapes bash bench/compare.sh sieve sort ...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BFUCK_BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bfuck=$build/bfuck
[ -x "$bfuck" ] || { echo "no bfuck in $build" >&2; exit 2; }
[ $# -gt 0 ] || { echo "usage: compare.sh NAME..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs are run.sh's, taken from its make_input so that there is one
# list of them; run.sh as a whole would build and time everything.
eval "$(sed -n '/^make_input() {$/,/^}$/p' "$here/run.sh")"

status=0
printf '| program | bfuck | compiled C | bfuck / C |\n|---|---|---|---|\n' > "$work/table.md"
for name in "$@"; do
    text=$(cat "$here/programs/$name.b")
    python3 "$here/bf_to_c.py" "$here/programs/$name.b" > "$work/$name.c"
    gcc -O2 -w "$work/$name.c" -o "$work/$name.compiled"
    make_input "$name" > "$work/$name.in"
    make_input "$name" check > "$work/$name.check.in"
    same=1
    for input in check.in in; do
        "$bfuck" "$text" < "$work/$name.$input" > "$work/$name.out.bfuck" || true
        "$work/$name.compiled" < "$work/$name.$input" > "$work/$name.out.c"
        if ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.c"; then
            echo "$name: bfuck and C differ on input $name.$input" >&2
            cmp "$work/$name.out.bfuck" "$work/$name.out.c" >&2 || true
            same=0
        fi
    done
    if [ $same = 0 ]; then
        status=1
        continue
    fi
    # Through the shell, which hyperfine measures and subtracts; the texts
    # hold no single quote.
    hyperfine --warmup 2 --min-runs 10 --export-json "$work/$name.json" \
        -n bfuck "$bfuck '$text' < $work/$name.in > /dev/null" \
        -n compiled "$work/$name.compiled < $work/$name.in > /dev/null" >/dev/null
    python3 - "$name" "$work/$name.json" >> "$work/table.md" <<'PY'
import json, sys
name, path = sys.argv[1:]
med = {r['command']: r['median'] for r in json.load(open(path))['results']}
fmt = lambda s: f'{s * 1000:.1f} ms' if s < 1 else f'{s:.2f} s'
b, c = med['bfuck'], med['compiled']
print(f'| {name} | {fmt(b)} | {fmt(c)} | {b / c:.2f}x |')
PY
done
cat "$work/table.md"
exit $status
