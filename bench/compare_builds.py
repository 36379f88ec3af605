#!/usr/bin/env python3
"""Runs two builds of modbake on many modules and says where they differ: the
song source written (or that none was), the messages and the exit status must
be the same, byte for byte. A change meant to make modbake faster must not
change what it writes.

    bench/compare_builds.py [--count N] [--seed S] [--keep DIR] BEFORE AFTER [MODULE...]

The modules are the ones given, and N modules drawn at random from seed S:
every version's layout, 2 to 64 channels or many more with little data,
patterns of 1 to 256 rows (now and then 0 or 257), entries packed and unpacked
with the values the player reads (tone and drum notes, key off, instruments 1
and 2, speed and BPM effects) and others, data cut short or declared longer
than it is, files cut off anywhere, and bytes of a module changed at random.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ID_TEXT = b"Extended Module: "
ORDER_TABLE = 256


def entry(rng, channel):
    """One entry's five fields, mostly values the player reads."""
    note = rng.choice([0, 0, 0, 97, rng.randint(1, 96), rng.randint(24, 70), rng.choice([49, 51, 53, 54, 56, 58, 60]),
                       rng.randint(0, 255)])
    instrument = rng.choice([0, 1, 1, 2, 2, 3, rng.randint(0, 255)])
    volume = rng.choice([0, 0, 0x40, rng.randint(0, 255)])
    effect = rng.choice([0, 0, 0, 15, 15, rng.randint(0, 35)])
    parameter = rng.choice([0, rng.randint(0, 31), rng.randint(0, 255)])
    if channel < 2 and rng.random() < 0.3:
        note, instrument = rng.randint(20, 75), 1
    return [note, instrument, volume, effect, parameter]


def encode(rng, fields, style):
    if style == "unpacked" or (style == "mixed" and rng.random() < 0.3):
        return bytes(fields)
    if style == "random-flags":
        flags = 0x80 | rng.randint(0, 0x7f)
    else:
        flags = 0x80 | sum(1 << k for k, value in enumerate(fields) if value)
    return bytes([flags] + [fields[k] for k in range(5) if flags & (1 << k)])


def pattern_data(rng, rows, channels, style):
    if channels > 64:  # many channels: a few entries only
        count = rng.randint(0, 40)
        return b"".join(encode(rng, entry(rng, k % channels), style) for k in range(count))
    filled = rng.random()
    data = bytearray()
    for _ in range(rows):
        for channel in range(channels):
            fields = entry(rng, channel) if rng.random() < filled else [0] * 5
            data += encode(rng, fields, style)
    if rng.random() < 0.2:  # the data end early, perhaps inside an entry
        data = data[:rng.randint(0, len(data))]
    return bytes(data)


def module(rng):
    version = rng.choice([0x0104] * 6 + [0x0103, 0x0102])
    channels = rng.choice([2, 2, 3, 4, 4, 8, 16, 32, 64, rng.randint(2, 64), 256, 65535])
    patterns = rng.randint(0, 12) if channels <= 64 else rng.randint(1, 20)
    song_length = rng.choice([1, rng.randint(1, 40), rng.randint(1, 256)])
    orders = bytes(rng.choice([rng.randint(0, max(patterns - 1, 0)), rng.randint(0, 255)]) for _ in range(song_length))
    header_size = 20 + max(ORDER_TABLE, song_length) + rng.choice([0, 0, 0, 4])
    restart = rng.choice([0, 0, rng.randint(0, song_length), rng.randint(0, 300)])
    tempo = rng.choice([6, 6, 3, 31, 0, 255, 254, rng.randint(0, 0xffff)])
    instruments = rng.randint(0, 3)
    out = bytearray(ID_TEXT + b"random module\0\0\0\0\0\0\0\x1a" + b"compare_builds\0\0\0\0\0\0")
    out += struct.pack("<HIHHHHHHHH", version, header_size, song_length, restart, channels, patterns, instruments,
                       1, tempo, 125)
    out += orders + bytes(header_size - 20 - song_length)

    def instrument_block():
        samples = rng.randint(0, 2)
        size = rng.choice([263, 29, 40])
        block = bytearray(struct.pack("<I", size) + bytes(size - 4))
        struct.pack_into("<H", block, 27, samples)
        return bytes(block) + bytes(40 * samples)

    if version <= 0x0103:
        for _ in range(instruments):
            out += instrument_block()
    style = rng.choice(["packed", "unpacked", "mixed", "random-flags"])
    for _ in range(patterns):
        rows = rng.choice([1, rng.randint(1, 64), 64, 256, rng.randint(1, 256)])
        if rng.random() < 0.01:
            rows = rng.choice([0, 257])
        data = pattern_data(rng, min(rows, 256) or 1, channels, style)
        data = data[:0xffff]  # the most a pattern's size field holds
        declared = len(data) if rng.random() < 0.95 else rng.randint(0, 0xffff)
        extra = rng.choice([0, 0, 0, 0, 2])
        if version == 0x0102:
            out += struct.pack("<IBBH", 8 + extra, 0, (rows - 1) & 0xff, declared)
        else:
            out += struct.pack("<IBHH", 9 + extra, 0, rows, declared)
        out += bytes(extra) + data
    if version >= 0x0104:
        for _ in range(instruments):
            out += instrument_block()
    if rng.random() < 0.1:
        out = out[:rng.randint(0, len(out))]
    if rng.random() < 0.1:
        for _ in range(rng.randint(1, 8)):
            if out:
                out[rng.randrange(len(out))] = rng.randint(0, 255)
    return bytes(out)


def run(binary, module_path):
    """What a build does with a module: its exit status, its messages and the
    song source it leaves (None if none)."""
    song = module_path[:-2] + "asm"
    if os.path.exists(song):
        os.unlink(song)
    done = subprocess.run([binary, os.path.basename(module_path)], cwd=os.path.dirname(module_path),
                          capture_output=True, check=False)
    written = None
    if os.path.exists(song):
        with open(song, "rb") as file:
            written = file.read()
    return done.returncode, done.stdout, done.stderr, written


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=2000, help="random modules (2000)")
    parser.add_argument("--seed", type=int, default=1, help="the random modules' seed (1)")
    parser.add_argument("--keep", help="copy the modules that differ into this folder")
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("modules", nargs="*")
    options = parser.parse_args()
    rng = random.Random(options.seed)
    differing = 0
    with tempfile.TemporaryDirectory(prefix="compare_builds.") as work:
        path = os.path.join(work, "m.xm")
        given = [(name, open(name, "rb").read()) for name in options.modules]
        drawn = ((f"random {k}", None) for k in range(options.count))
        written = 0
        for name, data in [*given, *drawn]:
            with open(path, "wb") as file:
                file.write(data if data is not None else module(rng))
            first, second = run(options.before, path), run(options.after, path)
            written += first[3] is not None
            if first != second:
                differing += 1
                print(f"{name}: differs (exit {first[0]} and {second[0]})")
                if options.keep:
                    os.makedirs(options.keep, exist_ok=True)
                    shutil.copy(path, os.path.join(options.keep, f"differs-{differing}.xm"))
        total = len(given) + options.count
        print(f"{total} modules, {written} converted, {total - written} refused; {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
