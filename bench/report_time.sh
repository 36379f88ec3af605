#!/bin/sh
# Times modbake-report's text report and page against modbake itself on the
# largest module of the test corpus: the report, made in the same pass as the
# conversion, should take no more than twice modbake's time. A benchmark to
# read, not a test that fails.
#   bench/report_time.sh [BUILD_DIR] [RUNS]   (default: build-bench, 200 runs)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-bench}
runs=${2:-200}
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODBAKE_TESTS=OFF >/dev/null
cmake --build "$build" --target modbake modbake-report >/dev/null
sh "$source/tests/corpus/fetch_modules.sh" "$build/corpus" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
largest=$(find "$build/corpus/root" -name '*.xm' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
cp "$largest" "$work/tune.xm"
cd "$work"
echo "$(basename "$largest"), $(wc -c <tune.xm) bytes, $runs runs each:"
for command in "$build/modbake tune.xm" "$build/modbake-report tune.xm" "$build/modbake-report --html tune.xm"; do
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$runs" ]; do $command >/dev/null; i=$((i + 1)); done
    end=$(date +%s%N)
    echo "  $(( (end - start) / runs / 1000 )) us a run: ${command#"$build"/}"
done
