#!/bin/sh
# Times the whole modbake command against reading the same file once with dd,
# side by side, on the benchmark's large modules and on the five largest
# modules of the test corpus; reports peak memory and runs the in-memory
# benchmark. Needs Google Benchmark (apt-get install libbenchmark-dev) and
# the corpus packages (fetched with apt-get download).
#   bench/run.sh [BUILD_DIR]   (default: build-bench, configured here)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-bench}
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODBAKE_BENCH=ON -DMODBAKE_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
sh "$source/tests/corpus/fetch_modules.sh" "$build/corpus" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/modbake_bench" --write "$work"
find "$build/corpus/root" -name '*.xm' -printf '%s %p\n' | sort -n | tail -5 | while read -r _ path; do
    cp "$path" "$work/"
done
cd "$work"
ls -l ./*.xm
side_by_side() {
    "$source/bench/side_by_side.py" "$@" | sed -n 's/^ratio of medians, command 2 to command 1: /  ratio /p;s/: median/ median/p'
}
for module in ./*.xm; do
    song=${module%??}asm
    echo "$module, replacing the song source:"
    side_by_side 200 "dd if=$module of=/dev/null bs=128k status=none" "$build/modbake $module"
    echo "$module, a new song source:"
    side_by_side --remove "$song" 200 "dd if=$module of=/dev/null bs=128k status=none" "$build/modbake $module"
done
for module in ./*.xm; do
    printf '%s: size %s, peak resident ' "$module" "$(stat -c %s "$module")"
    /usr/bin/time -v "$build/modbake" "$module" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
done
printf 'the program without an argument: peak resident '
/usr/bin/time -v "$build/modbake" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
"$build/bench/modbake_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
