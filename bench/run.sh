#!/bin/sh
# Times the whole modbake command against reading the same file once, side
# by side, and reports peak memory. Needs hyperfine and Google Benchmark
# (apt-get install hyperfine libbenchmark-dev).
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
# The ratio to cat: the two run in turn, so that both see the same load.
for module in full.xm packed.xm; do
    "$source/bench/side_by_side.py" 300 "cat $module" "$build/modbake $module"
done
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
