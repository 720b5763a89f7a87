#!/usr/bin/env bash
# Times programs in the playground page (headless Chromium, the engine in
# WebAssembly) against the interpreter-only command line, in turns, in one
# run, and prints the ratio. Needs what bash .ci/install-deps installs.
#
#   bash bench/playground.sh              dispatch, long_body, zero_loops
#   bash bench/playground.sh scan ...     only these
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target playground >/dev/null
[ -f "$root/build/site/engine.wasm" ] || { echo "no playground in build/: is emcc installed?" >&2; exit 1; }
cmake -S "$root" -B "$root/build-interpreter" -DCMAKE_BUILD_TYPE=Release -DBFUCK_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_xbyak=ON -DBFUCK_PLAYGROUND=OFF >/dev/null
cmake --build "$root/build-interpreter" -j "$(nproc)" --target bfuck >/dev/null

# The same inputs as bench/run.sh.
make_input() {
    case $1 in
    dispatch) printf '\043\040'; head -c 32 /dev/zero | tr '\0' '\347' ;;
    scan) printf '\043\030' ;;
    zero_loops) printf '\377' ;;
    long_body) printf '\002\372' ;;
    startup) ;;
    *) echo "no input for $1" >&2; exit 1 ;;
    esac
}

programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(dispatch long_body zero_loops)
for name in "${programs[@]}"; do
    make_input "$name" > "$work/$name.in"
done

chromium=${BFUCK_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
node "$here/playground.mjs" "$root/build/site" "$root/build-interpreter/bfuck" "$chromium" \
    "$here/programs" "$work" "${programs[@]}"
