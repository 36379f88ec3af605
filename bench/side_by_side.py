#!/usr/bin/env python3
"""Times builds of modbake side by side with dd and the floor program, on each
module in turn, and prints medians as multiples of dd's, peak memory, and what
one more pattern costs.

    bench/side_by_side.py [--runs N] [--new-song-source] --floor FLOOR \\
        --real MODULE... --made MODULE... --programs NAME=BINARY...
    bench/side_by_side.py [--runs N] --commands COMMAND...

For each module the commands are run in rounds, each round running every
command once, in an order that turns by one each round, so that all of them
see the same load on a shared machine and none always runs after another:

- `dd if=MODULE of=/dev/null bs=128k`, the cost of reading the file once;
- the floor program (bench/floor.c), which reads the module up to the end of
  its last pattern and writes a song source of the size the last program
  writes, replacing the old one as modbake does, without converting;
- each program: `BINARY MODULE`.

Each run replaces the song source the run before wrote, as a musician's runs
do; with --new-song-source it is removed, untimed, before every run. The
floor and the programs are run from fresh copies (see copy_program); dd is
the system's.
Output goes to /dev/null and no shell is started. Times are wall time from
spawning the process to reaping it.

Peak memory is the maximum resident size /usr/bin/time reports, the most of
three runs. It is not taken from this script's own children: a process
spawned from Python starts out counting Python's resident size as its own.

--real names the modules the median line is taken over (the corpus);
--made the benchmark's own. If rows4096.xm and rows65535.xm are among them,
the cost of one pattern is (rows65535 - rows4096) / (65535 - 4096).

With --commands, the commands given (each split on blanks) are timed side by
side the same way, and each median is given as a multiple of the first's.
"""
import argparse
import hashlib
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

NULL_OUTPUT = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
WARM_UP_RUNS = 5
MEMORY_RUNS = 3
DD = shutil.which("dd") or "/bin/dd"
TIME = "/usr/bin/time"  # the program, not the shell's keyword
FEW_PATTERNS, MANY_PATTERNS = "rows4096.xm", "rows65535.xm"
# A module on which a program takes seconds (a build whose work follows rows
# times channels, on wide.xm) is run in fewer rounds, so that one module does
# not take the whole run: at most about this long for its slowest program,
# and one warm-up run for a program slower than SLOW_RUN_MS.
SLOW_BUDGET_S, FEWEST_ROUNDS, SLOW_RUN_MS = 60, 5, 1000

# The XM header fields the floor's byte count is found from.
VERSION_AT, HEADER_SIZE_AT, PATTERN_COUNT_AT = 58, 60, 70
PATTERNS_AFTER_HEADER_VERSION = 0x0104
PATTERN_HEADER_BYTES, PATTERN_DATA_SIZE_AT = 9, 7


def fail(message):
    sys.exit(f"side_by_side: {message}")


def song_source_of(module):
    return module[:-2] + "asm"


def read_u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def read_u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def patterns_end(module):
    """The number of bytes from the start of the module to the end of its last
    pattern: what modbake reads of it (but for the unused tail of the order
    table, which it skips)."""
    with open(module, "rb") as file:
        head = file.read(PATTERN_COUNT_AT + 2)
        if len(head) < PATTERN_COUNT_AT + 2 or read_u16(head, VERSION_AT) != PATTERNS_AFTER_HEADER_VERSION:
            fail(f"{module}: the floor needs a module of version 0x0104, where the patterns follow the header")
        position = HEADER_SIZE_AT + read_u32(head, HEADER_SIZE_AT)
        for _ in range(read_u16(head, PATTERN_COUNT_AT)):
            file.seek(position)
            header = file.read(PATTERN_HEADER_BYTES)
            if len(header) < PATTERN_HEADER_BYTES:
                fail(f"{module}: a pattern header is cut short")
            position += read_u32(header, 0) + read_u16(header, PATTERN_DATA_SIZE_AT)
        return position


def pattern_count(module):
    with open(module, "rb") as file:
        return read_u16(file.read(PATTERN_COUNT_AT + 2), PATTERN_COUNT_AT)


def run_once(argv, remove=None):
    """Runs argv and returns its wall time in milliseconds."""
    if remove and os.path.exists(remove):
        os.unlink(remove)
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=NULL_OUTPUT)
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        fail(f"{' '.join(argv)} failed")
    return elapsed


def peak_memory_kb(argv):
    peaks = []
    for _ in range(MEMORY_RUNS):
        done = subprocess.run([TIME, "-f", "%M", *argv], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=False)
        if done.returncode != 0:
            fail(f"{' '.join(argv)} failed under /usr/bin/time: {done.stderr.strip()}")
        peaks.append(int(done.stderr.strip().splitlines()[-1]))
    return max(peaks)


def copy_program(binary, folder):
    """Copies a program to run it from the copy. How a program's file came
    into the page cache changes how long it takes to start, by a tenth of a
    run of a small module: a file just written by the linker, or read back
    from disk, starts slower than a copy just written with large writes. Run
    from fresh copies, all programs start alike."""
    os.mkdir(folder)
    copy = os.path.join(folder, os.path.basename(binary))
    shutil.copy2(binary, copy)
    return copy


def song_source_digest(module):
    with open(song_source_of(module), "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def measure(module, floor, programs, runs, remove):
    """Returns, for one module, the commands' names, their times, their peak
    memory, the programs whose song source differs from the last one's, and
    the number of rounds run: fewer than asked where one program takes so long
    that the rounds would pass SLOW_BUDGET_S, but never fewer than
    FEWEST_ROUNDS."""
    digests = {}
    first_run = {}
    for name, binary in programs:
        first_run[name] = run_once([binary, module])
        digests[name] = song_source_digest(module)
    slowest = max(first_run.values()) / 1e3
    if slowest * runs > SLOW_BUDGET_S:
        runs = max(FEWEST_ROUNDS, int(SLOW_BUDGET_S / slowest))
    last = programs[-1][0]
    differing = [name for name, _ in programs if digests[name] != digests[last]]
    song_size = os.path.getsize(song_source_of(module))

    commands = [("dd", [DD, f"if={module}", "of=/dev/null", "bs=128k", "status=none"]),
                ("floor", [floor, module, str(patterns_end(module)), str(song_size)])]
    commands += [(name, [binary, module]) for name, binary in programs]
    for name, argv in commands:  # warm the page cache and the binaries
        for _ in range(WARM_UP_RUNS if first_run.get(name, 0) < SLOW_RUN_MS else 1):
            run_once(argv, remove)
    times = {name: [] for name, _ in commands}
    for round_number in range(runs):
        turn = round_number % len(commands)
        for name, argv in commands[turn:] + commands[:turn]:
            times[name].append(run_once(argv, remove))
    memory = {name: peak_memory_kb(argv) for name, argv in commands[1:]}
    return [name for name, _ in commands], times, memory, differing, runs


def time_commands(runs, commands):
    """Times commands side by side, as the programs are timed on a module,
    each program given by its path run from a fresh copy, each given by its
    name found on PATH."""
    with tempfile.TemporaryDirectory(prefix="side_by_side.") as copies:
        copied = []
        for k, argv in enumerate(commands):
            program = argv[0]
            if "/" in program:
                program = copy_program(program, os.path.join(copies, str(k)))
            elif not (program := shutil.which(program)):
                fail(f"{argv[0]}: no such command")
            copied.append([program, *argv[1:]])
        time_copied_commands(runs, commands, copied)


def time_copied_commands(runs, names, commands):
    for argv in commands:
        for _ in range(WARM_UP_RUNS):
            run_once(argv)
    times = [[] for _ in commands]
    for round_number in range(runs):
        for k in range(len(commands)):
            turned = (k + round_number) % len(commands)
            times[turned].append(run_once(commands[turned]))
    first = statistics.median(times[0])
    print_table(f"Medians of {runs} runs, side by side; each as a multiple of the first's median",
                ["command", "median", "fastest", "ratio"],
                [[" ".join(argv), f"{statistics.median(t):.3f} ms", f"{min(t):.3f} ms",
                  f"{statistics.median(t) / first:.2f}x"] for argv, t in zip(names, times)])


def print_table(title, header, rows):
    print(f"\n{title}")
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    for row in [header, *rows]:
        print("  ".join(str(cell).ljust(width) if k == 0 else str(cell).rjust(width)
                        for k, (cell, width) in enumerate(zip(row, widths))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=200, help="timed runs of each command on each module")
    parser.add_argument("--new-song-source", action="store_true", help="remove the song source before each run")
    parser.add_argument("--floor", help="the floor program (build-bench/bench/modbake_floor)")
    parser.add_argument("--real", nargs="*", default=[], metavar="MODULE", help="real modules (the corpus)")
    parser.add_argument("--made", nargs="*", default=[], metavar="MODULE", help="the benchmark's modules")
    parser.add_argument("--programs", nargs="+", metavar="NAME=BINARY")
    parser.add_argument("--commands", nargs="+", metavar="COMMAND",
                        help="instead, time these commands (split on blanks) side by side, the first the yardstick")
    options = parser.parse_args()
    if options.commands:
        time_commands(options.runs, [command.split() for command in options.commands])
        return
    if not options.programs or not options.floor:
        fail("give --floor and --programs, or --commands")
    programs = []
    for program in options.programs:
        name, _, binary = program.partition("=")
        if not re.fullmatch(r"[\w.-]+", name) or not os.access(binary, os.X_OK):
            fail(f"{program}: give NAME=BINARY, BINARY a program that can be run")
        if name in ("dd", "floor") or name in dict(programs):
            fail(f"{program}: the name {name} is taken")
        programs.append((name, binary))
    modules = options.real + options.made
    if not modules:
        fail("no modules: give --real or --made")
    for module in modules:
        if not os.path.isfile(module):
            fail(f"{module}: no such file")
    if not os.access(TIME, os.X_OK):
        fail(f"peak memory needs {TIME} (apt-get install time)")
    with tempfile.TemporaryDirectory(prefix="side_by_side.") as copies:
        floor = copy_program(options.floor, os.path.join(copies, "floor"))
        programs = [(name, copy_program(binary, os.path.join(copies, name))) for name, binary in programs]
        report(options, floor, programs, modules)


def report(options, floor, programs, modules):
    started = time.monotonic()
    results = {}
    for module in modules:
        remove_each_run = song_source_of(module) if options.new_song_source else None
        results[module] = measure(module, floor, programs, options.runs, remove_each_run)
        print(f"{os.path.basename(module)}: measured", file=sys.stderr, flush=True)

    names = results[modules[0]][0]
    medians = {module: {name: statistics.median(times[name]) for name in names}
               for module, (_, times, _, _, _) in results.items()}
    ratio = {module: {name: m[name] / m["dd"] for name in names} for module, m in medians.items()}
    how = "a new song source each run" if options.new_song_source else "replacing the song source"
    rows = []
    for module in modules:
        rounds = results[module][4]
        label = os.path.basename(module) + ("" if rounds == options.runs else f" ({rounds} runs)")
        row = [label, os.path.getsize(module), f"{medians[module]['dd']:.2f} ms"]
        row += [f"{medians[module][name]:.2f} ms {ratio[module][name]:.2f}x" for name in names[1:]]
        rows.append(row)
    if options.real:
        spread = {name: sorted(ratio[m][name] for m in options.real) for name in names[1:]}
        rows.append(["real modules", "", "median"] +
                    [f"{statistics.median(spread[name]):.2f}x" for name in names[1:]])
        rows.append(["", "", "from"] + [f"{spread[name][0]:.2f}x" for name in names[1:]])
        rows.append(["", "", "to"] + [f"{spread[name][-1]:.2f}x" for name in names[1:]])
    print_table(f"Medians of {options.runs} runs, side by side, {how}; each as a multiple of dd's median",
                ["module", "bytes", "dd", *names[1:]], rows)

    print_table("Peak memory (maximum resident size, MB of 1024 KB)", ["module", *names[1:]],
                [[os.path.basename(m)] + [f"{results[m][2][name] / 1024:.2f}" for name in names[1:]]
                 for m in modules])

    by_name = {os.path.basename(m): m for m in modules}
    if FEW_PATTERNS in by_name and MANY_PATTERNS in by_name:
        few, many = by_name[FEW_PATTERNS], by_name[MANY_PATTERNS]
        extra = pattern_count(many) - pattern_count(few)
        print(f"\nOne more pattern, ({MANY_PATTERNS} - {FEW_PATTERNS}) / {extra}, from the medians:")
        for name in names[1:]:
            print(f"  {name}: {(medians[many][name] - medians[few][name]) * 1e6 / extra:.0f} ns")

    for module, (_, _, _, differing, _) in results.items():
        if differing:
            print(f"\n{os.path.basename(module)}: the song source of {', '.join(differing)} differs from "
                  f"{programs[-1][0]}'s")
    print(f"\n{len(modules)} modules in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    sys.stdout.reconfigure(line_buffering=True)  # in order with the progress lines, into one pipe
    main()
