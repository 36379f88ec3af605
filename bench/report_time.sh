#!/bin/sh
# Times modbake-report's text report, its page and the player's version of
# the song (--xm) against modbake itself, on the largest module of the test
# corpus and on two of the benchmark's modules: rows65535.xm (65535 patterns
# of one row) and wide.xm (65535 channels, 1000 patterns of 256 rows). The
# report, made in the same pass as the conversion, should take no more than
# twice modbake's time, and --xm no more than the text report. A benchmark to
# read, not a test that fails. Needs Google Benchmark (apt-get install
# libbenchmark-dev), whose program writes the benchmark's modules.
#   bench/report_time.sh [BUILD_DIR] [RUNS]   (default: build-bench, 200 runs)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-bench}
runs=${2:-200}
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODBAKE_TESTS=OFF -DMODBAKE_BENCH=ON >/dev/null
cmake --build "$build" --target modbake modbake-report modbake_bench >/dev/null
sh "$source/tests/corpus/fetch_modules.sh" "$build/corpus" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
largest=$(find "$build/corpus/root" -name '*.xm' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
mkdir "$work/made"
"$build/bench/modbake_bench" --write "$work/made"
cd "$work"
for module in "$largest" "$work/made/rows65535.xm" "$work/made/wide.xm"; do
    cp "$module" tune.xm
    echo "$(basename "$module"), $(wc -c <tune.xm) bytes, $runs runs each:"
    for command in "$build/modbake tune.xm" "$build/modbake-report tune.xm" "$build/modbake-report --html tune.xm" \
        "$build/modbake-report --xm tune.xm"; do
        start=$(date +%s%N)
        i=0
        while [ "$i" -lt "$runs" ]; do $command >/dev/null; i=$((i + 1)); done
        end=$(date +%s%N)
        echo "  $(( (end - start) / runs / 1000 )) us a run: ${command#"$build"/}"
    done
    $build/modbake-report --xm tune.xm >player.xm
    echo "  the player's version: $(wc -c <player.xm) bytes"
done
