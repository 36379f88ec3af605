#!/usr/bin/env python3
"""Times two commands side by side: runs them in turn, many times, so that
both see the same load on a shared machine, and prints the median and
fastest wall time of each and the ratio of the medians.

    bench/side_by_side.py [--remove PATH] RUNS 'dd if=full.xm of=/dev/null bs=128k' 'build-bench/modbake full.xm'

Output goes to /dev/null. No shell is started: each command is split on
blanks and run directly. With --remove, PATH is removed before every run,
untimed: modbake then writes a new song source rather than replacing one.
"""
import os
import statistics
import sys
import time


NULL_OUTPUT = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]


def run_once(argv, remove=None):
    if remove and os.path.exists(remove):
        os.unlink(remove)
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=NULL_OUTPUT)
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return elapsed


def main():
    args = sys.argv[1:]
    remove = None
    if args[:1] == ["--remove"]:
        remove, args = args[1], args[2:]
    runs = int(args[0])
    commands = [command.split() for command in args[1:]]
    for argv in commands:  # warm the page cache and the binaries
        for _ in range(10):
            run_once(argv, remove)
    times = [[] for _ in commands]
    for _ in range(runs):
        for k, argv in enumerate(commands):
            times[k].append(run_once(argv, remove))
    medians = [statistics.median(t) for t in times]
    for argv, t, median in zip(commands, times, medians):
        print(f"{' '.join(argv)}: median {median:.2f} ms, fastest {min(t):.2f} ms")
    for k in range(1, len(commands)):
        print(f"ratio of medians, command {k + 1} to command 1: {medians[k] / medians[0]:.2f}")


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    main()
