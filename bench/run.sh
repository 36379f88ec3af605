#!/bin/sh
# Times whole runs of modbake side by side with dd and the floor program, on
# the five largest modules of the test corpus and the benchmark's large
# modules, with peak memory and the cost of one pattern; then runs the
# in-memory benchmark. Builds the bench preset first. Needs Google Benchmark
# (apt-get install libbenchmark-dev) and the corpus packages (fetched with
# apt-get download).
#
#   bench/run.sh [NAME=BINARY ...]
#
# Each NAME=BINARY is a build of modbake to set beside the others, the last
# one the candidate (the floor writes a song source of its size); without
# any, the bench preset's own modbake. RUNS (default 200) sets the timed runs
# of each command on each module, IN_MEMORY=0 skips the in-memory benchmark.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$source/build-bench
if [ $# -eq 0 ]; then set -- "candidate=$build/modbake"; fi
for program; do  # the binaries' paths as given from here, before the cd below
    shift
    case $program in *?=?*) ;; *) echo "bench/run.sh: $program: give NAME=BINARY" && exit 2 ;; esac
    binary=${program#*=}
    case $binary in /*) ;; *) binary=$PWD/$binary ;; esac
    set -- "$@" "${program%%=*}=$binary"
done
(cd "$source" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
sh "$source/tests/corpus/fetch_modules.sh" "$build/corpus" >/dev/null

# The song sources are written next to the modules: a folder of the build's
# own, on the file system of the source tree, as a musician's would be.
work=$(mktemp -d "$build/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/modbake_bench" --write "$work"
largest=$(find "$build/corpus/root" -name '*.xm' -printf '%s %p\n' | sort -rn | head -5 | cut -d' ' -f2-)
real=
for path in $largest; do  # the corpus's paths and file names have no blanks
    cp "$path" "$work/"
    real="$real ${path##*/}"
done
made="full.xm packed.xm oneflag.xm dense.xm densepacked.xm rows4096.xm rows65535.xm wide.xm"
cd "$work"

uname -r
grep -m1 'model name' /proc/cpuinfo
echo "cores: $(nproc), transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled)"
# The machine may be shared: its load, before and after, says how far to
# trust the figures.
echo "load average before: $(cat /proc/loadavg)"
# shellcheck disable=SC2086 # the module lists are split on blanks on purpose
"$source/bench/side_by_side.py" --runs "${RUNS:-200}" --floor "$build/bench/modbake_floor" \
    --real $real --made $made --programs "$@"
echo "load average after: $(cat /proc/loadavg)"
if [ "${IN_MEMORY:-1}" != 0 ]; then
    echo
    "$build/bench/modbake_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
