#!/bin/sh
# Times the whole modbake command against reading the same file once, side
# by side, and reports peak memory. Needs hyperfine (apt-get install hyperfine).
#   bench/run.sh [BUILD_DIR]   (default: build-bench, configured here)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-bench}
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODBAKE_BENCH=ON -DMODBAKE_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/modbake_bench" --write "$work"
cd "$work"
ls -l ./*.xm
for module in full.xm rows4096.xm rows65535.xm; do
    hyperfine -N --warmup 20 --runs 200 --export-markdown "$module.md" \
        "cat $module" "$build/modbake $module" >/dev/null
    cat "$module.md"
done
for module in full.xm rows65535.xm; do
    printf '%s: peak resident ' "$module"
    /usr/bin/time -v "$build/modbake" "$module" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
done
printf 'cat full.xm: peak resident '
/usr/bin/time -v cat full.xm 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
"$build/bench/modbake_bench"
