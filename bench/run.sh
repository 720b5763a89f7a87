#!/usr/bin/env bash
# Builds bfuck and times it with hyperfine against itself without native
# code, against the plain walk (bfuck_reference_walk) and against each
# program translated to C and compiled with gcc -O2. Writes results.md and
# results.svg beside itself.
#
#   bash bench/run.sh            all programs
#   bash bench/run.sh scan ...   only these
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target bfuck bfuck_reference_walk >/dev/null
bfuck=$root/build/bfuck
walk=$root/build/tests/bfuck_reference_walk
# The same product without native code, to show what the interpreter does.
cmake -S "$root" -B "$root/build-interpreter" -DCMAKE_BUILD_TYPE=Release -DBFUCK_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_xbyak=ON >/dev/null
cmake --build "$root/build-interpreter" -j "$(nproc)" --target bfuck >/dev/null
interpreter=$root/build-interpreter/bfuck

# Inputs, fixed so that runs are comparable, made at run time so that
# nothing about them is known when a program is translated.
make_input() {
    case $1 in
    dispatch) printf '\043\040'; head -c 32 /dev/zero | tr '\0' '\347' ;;
    scan) printf '\043\030' ;;
    zero_loops) printf '\377' ;;
    long_body) printf '\002\372' ;;
    throughput) python3 -c 'import random,sys; r=random.Random(2); sys.stdout.buffer.write(bytes(r.randrange(255) for _ in range(1<<20))*48)' ;;
    startup) ;;
    esac
}

programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(dispatch scan zero_loops long_body throughput startup)

printf '| program | bfuck | interpreter only | compiled C | plain walk | bfuck / C | interpreter / C | walk / bfuck |\n|---|---|---|---|---|---|---|---|\n' > "$work/table.md"
: > "$work/chart.dat"
for name in "${programs[@]}"; do
    text=$(cat "$here/programs/$name.b")
    make_input "$name" > "$work/$name.in"
    python3 "$here/bf_to_c.py" "$here/programs/$name.b" > "$work/$name.c"
    gcc -O2 -w "$work/$name.c" -o "$work/$name.compiled"

    "$bfuck" "$text" < "$work/$name.in" > "$work/$name.out.bfuck"
    "$interpreter" "$text" < "$work/$name.in" > "$work/$name.out.interpreter"
    "$work/$name.compiled" < "$work/$name.in" > "$work/$name.out.c"
    "$walk" "$text" < "$work/$name.in" > "$work/$name.out.walk"
    if ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.c" || ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.walk" ||
        ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.interpreter"; then
        echo "$name: the outputs differ" >&2
        exit 1
    fi

    # Through the shell, which hyperfine measures and subtracts; the text
    # holds no single quote.
    hyperfine --warmup 2 --min-runs 10 --export-json "$work/$name.json" \
        -n bfuck "$bfuck '$text' < $work/$name.in > /dev/null" \
        -n interpreter "$interpreter '$text' < $work/$name.in > /dev/null" \
        -n compiled "$work/$name.compiled < $work/$name.in > /dev/null" >/dev/null
    hyperfine --runs 3 --export-json "$work/$name.walk.json" \
        -n walk "$walk '$text' < $work/$name.in > /dev/null" >/dev/null

    python3 - "$name" "$work/$name.json" "$work/$name.walk.json" >> "$work/table.md" 2>> "$work/chart.dat" <<'PY'
import json, sys
name, fast, slow = sys.argv[1:]
med = {r['command']: r['median'] for r in json.load(open(fast))['results']}
med['walk'] = json.load(open(slow))['results'][0]['median']
fmt = lambda s: f'{s * 1000:.1f} ms' if s < 1 else f'{s:.2f} s'
b, i, c, w = med['bfuck'], med['interpreter'], med['compiled'], med['walk']
print(f'| {name} | {fmt(b)} | {fmt(i)} | {fmt(c)} | {fmt(w)} | {b / c:.2f}x | {i / c:.2f}x | {w / b:.0f}x |')
print(f'{name} {b} {i} {c} {w}', file=sys.stderr)
PY
    echo "$name done" >&2
done

{
    echo "Median wall-clock times on $(nproc) cores, $(date -u +%Y-%m-%d)."
    echo
    cat "$work/table.md"
} > "$here/results.md"

gnuplot <<GP
set terminal svg size 800,420 font "sans,12"
set output "$here/results.svg"
set title "Median time per program (log scale; lower is better)"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set logscale y
set ylabel "seconds"
set key top left
set xtics noenhanced
plot "$work/chart.dat" using 2:xtic(1) title "bfuck", '' using 3 title "interpreter only", '' using 4 title "compiled C (gcc -O2)", '' using 5 title "plain walk"
GP
cat "$here/results.md"
