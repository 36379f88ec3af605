#!/bin/sh
# What a run of modbake costs before and around its work: an empty static C
# program, the empty program linked as modbake is, each part of modbake's
# start-up alone (bench/start_up_probe.cpp), modbake printing its usage,
# modbake and the floor on a small module, timed side by side; then the
# system calls and page faults of each, where strace and perf are installed.
#   bench/start_up.sh [MODBAKE]   (default: the bench preset's modbake)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$source/build-bench
modbake=${1:-$build/modbake}
case $modbake in /*) ;; *) modbake=$PWD/$modbake ;; esac
(cd "$source" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
work=$(mktemp -d "$build/start_up.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Fresh copies, so that every program's file is in the page cache alike (see
# copy_program in side_by_side.py), for strace and perf as for the timings.
for program in empty_program start_up_nothing start_up_signals start_up_random_device start_up_iostream \
    modbake_floor; do
    cp "$build/bench/$program" "$work/"
done
cp "$modbake" "$work/modbake"
cp "$source/examples/example.xm" "$work/small.xm"
cd "$work"
./modbake small.xm
read_bytes=$(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import side_by_side
print(side_by_side.patterns_end(sys.argv[2]))' "$source/bench" small.xm)
song_bytes=$(stat -c %s small.asm)
set -- ./empty_program ./start_up_nothing ./start_up_signals ./start_up_random_device ./start_up_iostream \
    ./modbake "./modbake small.xm" "./modbake_floor small.xm $read_bytes $song_bytes"
"$source/bench/side_by_side.py" --runs "${RUNS:-1500}" --commands "$@"
for command; do
    echo
    echo "$command"
    if command -v strace >/dev/null; then
        # shellcheck disable=SC2086 # the command is split on blanks on purpose
        strace -c -o "$work/calls" $command >/dev/null && sed -n '/^------/,$p' "$work/calls" | awk '/total/ {print "  total", $4} !/total/ && $4 ~ /^[0-9]+$/ {printf "  %s %s", $NF, $4}'
    fi
    if command -v perf >/dev/null; then
        # shellcheck disable=SC2086
        perf stat -r 50 -e page-faults $command 2>&1 >/dev/null | awk '/page-faults/ {print "  page faults:", $1}'
    fi
done
