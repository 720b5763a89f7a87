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
# nothing about them is known when a program is translated. `make_input
# NAME check` gives the smaller input on which the programs in `walk_check`
# are compared with the plain walk, which is too slow for their timed input.
make_input() {
    case $1-${2:-} in
    dispatch-*) printf '\043\040'; head -c 32 /dev/zero | tr '\0' '\347' ;;
    scan-*) printf '\043\030' ;;
    zero_loops-*) printf '\377' ;;
    long_body-*) printf '\002\372' ;;
    throughput-*) python3 -c 'import random,sys; r=random.Random(2); sys.stdout.buffer.write(bytes(r.randrange(255) for _ in range(1<<20))*48)' ;;
    startup-*) ;;
    lcg_nest-) printf '\377\377\100\040\007' ;;        # four counts, then c
    lcg_nest-check) printf '\011\013\015\017\007' ;;
    fib_nest-) printf '\377\377\100\040\001\001' ;;  # four counts, then a and b
    fib_nest-check) printf '\011\013\015\017\001\001' ;;
    records-) printf '\377\377' ;;                    # 255 x 255 walks over 1000 records
    records-check) printf '\003\005' ;;
    copy_nest-) printf '\025\026\027\030\031\032\033' ;; # 21 .. 27
    copy_nest-check) printf '\003\004\003\004\003\004\003' ;;
    mul_table-) printf '\074\240\240' ;;               # 60 tables of 160 x 160
    mul_table-check) printf '\003\031\033' ;;
    wide_body-) printf '\373\375\377\141' ;;
    wide_body-check) printf '\011\013\015\017' ;;
    even_steps-) printf '\377\377\062' ;;
    even_steps-check) printf '\017\021\023' ;;
    decimal-) printf '\024\377\377\004\007\011\003' ;;  # 20 x 255 x 255 x 4793
    decimal-check) printf '\003\021\023\004\007\011\003' ;;
    short_scans-) printf '\377\017\376' ;;              # runs of up to 15 cells
    short_scans-check) printf '\077\013\075' ;;
    const_nest-) printf '\377' ;;
    const_nest-check) printf '\005' ;;
    big_nest_a-) printf '\200\360\360\360' ;;           # 128 passes, loops of 16
    big_nest_a-check) printf '\376\375\375\375' ;;
    big_nest_b-) printf '\000\200' ;;                   # 256 passes, loops of 128
    big_nest_b-check) printf '\370\370' ;;
    wide_walk-) printf '\377\377' ;;                    # 255 x 255 walks of 200 turns
    wide_walk-check) printf '\003\005' ;;
    pattern-) printf '\377\372' ;;                      # 255 triangles of 250 rows, 8 MB
    pattern-check) printf '\003\011' ;;
    # The hand-style programs: inputs and models in make_hand_shapes.py.
    sieve-*|sort-*|automaton-*|text_filter-*) python3 "$here/make_hand_shapes.py" input "$1" ${2:-} ;;
    # The stream and number programs: inputs and models in make_stream_shapes.py.
    print_str-*|shift_block-*|fib_big-*|divmod_stream-*|histogram-*|life-*|search-*)
        python3 "$here/make_stream_shapes.py" input "$1" ${2:-} ;;
    # The control programs: inputs and models in make_control_shapes.py.
    word_count-*|collatz-*|crc8-*|stack_vm-*) python3 "$here/make_control_shapes.py" input "$1" ${2:-} ;;
    # The branch programs: inputs and models in make_branch_shapes.py.
    bigint_cmp-*|lexer-*) python3 "$here/make_branch_shapes.py" input "$1" ${2:-} ;;
    # The flag programs: inputs and models in make_flag_shapes.py.
    mod_counters-*|flag_counter-*|mod_moves-*|two_way_tests-*|dispatch_tests-*|nested_tests-*)
        python3 "$here/make_flag_shapes.py" input "$1" ${2:-} ;;
    # The walk programs: inputs and models in make_walk_shapes.py.
    binary_counter-*|table_lookup-*|ring_rotation-*|stack_machine-*|many_constants-*|wide_ring-*)
        python3 "$here/make_walk_shapes.py" input "$1" ${2:-} ;;
    # The flag stack and settled loop programs: inputs and models in make_flag_stack_shapes.py.
    flag_stack-*|settled_loops-*) python3 "$here/make_flag_stack_shapes.py" input "$1" ${2:-} ;;
    # The strided scan program: input and model in make_scan_shapes.py.
    strided_scans-*) python3 "$here/make_scan_shapes.py" input "$1" ${2:-} ;;
    # The toggle automaton: input and model in make_toggle_shapes.py.
    toggle_automaton-*) python3 "$here/make_toggle_shapes.py" input "$1" ${2:-} ;;
    trial_division-) printf '\020\310' ;;             # 16 passes over 2 .. 200
    trial_division-check) printf '\001\030' ;;
    # 15 million opcodes 0 .. 5, drawn as the program's author did.
    register_vm-*) python3 -c 'import random, sys
r = random.Random(7)
sys.stdout.write("".join(r.choice("0001122345") for _ in range(15000000 if sys.argv[1] == "" else 600)))' "${2:-}" ;;
    # A pattern's length and bytes, then 6 MB of text that holds it often.
    string_match-*) python3 -c 'import random, sys
r = random.Random(5)
pattern, text = b"cadabr", bytearray()
while len(text) < (6000000 if sys.argv[1] == "" else 600):
    text += pattern if r.random() < 0.1 else bytes([r.choice(b"abracadabra cab")])
sys.stdout.buffer.write(bytes([len(pattern)]) + pattern + text)' "${2:-}" ;;
    # A key of 16 bytes (5 to check) ended by 255, then 5 MB of text short of 255.
    vigenere-*) python3 -c 'import random, sys
r = random.Random(4)
small = sys.argv[1] != ""
key = bytes(r.randrange(255) for _ in range(5 if small else 16))
sys.stdout.buffer.write(key + b"\xff" + bytes(r.randrange(255) for _ in range(100 if small else 5000000)))' "${2:-}" ;;
    # Pairs of bytes, the first of each short of 255, which ends them.
    gcd_sub-*) python3 -c 'import random, sys
r = random.Random(6)
pairs = 200 if sys.argv[1] != "" else 100000
sys.stdout.buffer.write(bytes(x for _ in range(pairs) for x in (r.randrange(255), r.randrange(256))))' "${2:-}" ;;
    # Passes (200 x 256, or 2 x 2), then 3000 bytes short of 255, which ends them.
    prefix_sums-*) python3 -c 'import random, sys
r = random.Random(3)
small = sys.argv[1] != ""
sys.stdout.buffer.write(bytes([2, 2] if small else [200, 0]) + bytes(r.randrange(255) for _ in range(50 if small else 3000)))' "${2:-}" ;;
    esac
}
# Programs whose plain walk would take minutes: their walk is not timed
# ("—" in the table), only compared on the check input. Programs in `long`
# take seconds without native code, so hyperfine runs them 5 times.
walk_check=" lcg_nest fib_nest records copy_nest mul_table wide_body even_steps decimal short_scans const_nest big_nest_a big_nest_b wide_walk pattern sieve sort automaton text_filter "
walk_check+=" print_str shift_block fib_big divmod_stream histogram life search "
walk_check+=" word_count collatz crc8 stack_vm "
walk_check+=" bigint_cmp lexer "
walk_check+=" mod_counters flag_counter mod_moves two_way_tests dispatch_tests nested_tests "
walk_check+=" binary_counter table_lookup ring_rotation stack_machine many_constants wide_ring "
walk_check+=" flag_stack settled_loops "
walk_check+=" strided_scans "
walk_check+=" toggle_automaton trial_division register_vm string_match prefix_sums vigenere gcd_sub "
long=" lcg_nest fib_nest records copy_nest mul_table decimal big_nest_a fib_big divmod_stream life search "
long+=" word_count collatz crc8 stack_vm "
long+=" bigint_cmp lexer "
long+=" mod_counters flag_counter mod_moves two_way_tests dispatch_tests nested_tests "
long+=" binary_counter table_lookup ring_rotation stack_machine many_constants wide_ring "
long+=" flag_stack register_vm "

programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(dispatch scan zero_loops long_body throughput startup
    lcg_nest fib_nest records copy_nest mul_table wide_body even_steps decimal short_scans const_nest big_nest_a big_nest_b
    wide_walk pattern sieve sort automaton text_filter
    print_str shift_block fib_big divmod_stream histogram life search
    word_count collatz crc8 stack_vm
    bigint_cmp lexer
    mod_counters flag_counter mod_moves two_way_tests dispatch_tests nested_tests
    binary_counter table_lookup ring_rotation stack_machine many_constants wide_ring
    flag_stack settled_loops
    strided_scans
    toggle_automaton trial_division register_vm string_match prefix_sums vigenere gcd_sub)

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
    if ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.c" || ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.interpreter"; then
        echo "$name: the outputs differ" >&2
        exit 1
    fi
    walked=$name.in
    if [[ $walk_check == *" $name "* ]]; then
        walked=$name.check.in
        make_input "$name" check > "$work/$walked"
        "$bfuck" "$text" < "$work/$walked" > "$work/$name.out.bfuck"
        "$interpreter" "$text" < "$work/$walked" > "$work/$name.out.interpreter"
        "$work/$name.compiled" < "$work/$walked" > "$work/$name.out.c"
    fi
    "$walk" "$text" < "$work/$walked" > "$work/$name.out.walk"
    for out in c interpreter walk; do
        if ! cmp -s "$work/$name.out.bfuck" "$work/$name.out.$out"; then
            echo "$name: the outputs differ ($out, input $walked)" >&2
            exit 1
        fi
    done

    # Through the shell, which hyperfine measures and subtracts; the text
    # holds no single quote.
    runs=(--warmup 2 --min-runs 10)
    [[ $long != *" $name "* ]] || runs=(--warmup 1 --runs 5)
    hyperfine "${runs[@]}" --export-json "$work/$name.json" \
        -n bfuck "$bfuck '$text' < $work/$name.in > /dev/null" \
        -n interpreter "$interpreter '$text' < $work/$name.in > /dev/null" \
        -n compiled "$work/$name.compiled < $work/$name.in > /dev/null" >/dev/null
    if [[ $walk_check == *" $name "* ]]; then
        echo '{"results": []}' > "$work/$name.walk.json"
    else
        hyperfine --runs 3 --export-json "$work/$name.walk.json" \
            -n walk "$walk '$text' < $work/$name.in > /dev/null" >/dev/null
    fi

    python3 - "$name" "$work/$name.json" "$work/$name.walk.json" >> "$work/table.md" 2>> "$work/chart.dat" <<'PY'
import json, sys
name, fast, slow = sys.argv[1:]
med = {r['command']: r['median'] for r in json.load(open(fast))['results']}
walked = json.load(open(slow))['results']
med['walk'] = walked[0]['median'] if walked else None
fmt = lambda s: '—' if s is None else f'{s * 1000:.1f} ms' if s < 1 else f'{s:.2f} s'
b, i, c, w = med['bfuck'], med['interpreter'], med['compiled'], med['walk']
print(f'| {name} | {fmt(b)} | {fmt(i)} | {fmt(c)} | {fmt(w)} | {b / c:.2f}x | {i / c:.2f}x | '
      + ('—' if w is None else f'{w / b:.0f}x') + ' |')
print(f'{name} {b} {i} {c} {"NaN" if w is None else w}', file=sys.stderr)
PY
    echo "$name done" >&2
done

{
    echo "Median wall-clock times on $(nproc) cores, $(date -u +%Y-%m-%d)."
    echo
    cat "$work/table.md"
} > "$here/results.md"

# The plain walk's bars only when it was timed on some program: gnuplot
# stops on a series with no points.
walk_bars=", '' using 5 title \"plain walk\""
awk '$5 != "NaN" { found = 1 } END { exit !found }' "$work/chart.dat" || walk_bars=
gnuplot <<GP
set terminal svg size 1200,480 font "sans,12"
set output "$here/results.svg"
set title "Median time per program (log scale; lower is better)"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set logscale y
set ylabel "seconds"
set key top left
set xtics noenhanced rotate by -35
plot "$work/chart.dat" using 2:xtic(1) title "bfuck", '' using 3 title "interpreter only", '' using 4 title "compiled C (gcc -O2)"$walk_bars
GP
cat "$here/results.md"
