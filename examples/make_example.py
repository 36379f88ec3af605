#!/usr/bin/env python3
"""Writes example.xm, a short original tune for modbake and a template to
start a song from.

The module is complete: a tracker opens and plays it. Instrument 1 "tone" is
a looping square wave for the two tone channels; instrument 2 "drums" holds
seven synthesized drum samples, mapped through its key map to the drum keys
C-4, D-4, E-4, F-4, G-4, A-4 and B-4.

Run it from anywhere: python3 examples/make_example.py [output path]
The output is byte for byte the same on every run.
"""

import math
import struct
import sys
from pathlib import Path

CHANNELS = 4
ROWS = 32
SAMPLE_RATE = 8363  # the rate at which a sample with relative note 0 plays at C-4

# Note numbers as the tracker stores them: C-0 is 1, C-4 is 49.
NOTE_NAMES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9, "A#": 10, "B": 11}


def note(name):
    """'C-4' or 'C#4' to the tracker's note number."""
    key, octave = name[:-1].rstrip("-"), int(name[-1])
    return 1 + 12 * octave + NOTE_NAMES[key]


KEY_OFF = 97
TONE, DRUMS = 1, 2
KICK, SNARE, HAT, OPEN_HAT, LOW_TOM, HIGH_TOM, CLAP = "C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4"
DRUM_KEYS = [KICK, SNARE, HAT, OPEN_HAT, LOW_TOM, HIGH_TOM, CLAP]


class Noise:
    """A fixed linear congruential generator, so that every run writes the same bytes."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) / float(1 << 23) * 2.0 - 1.0


def to_bytes(samples):
    return [max(-127, min(127, int(round(s * 127)))) for s in samples]


def decay(n, length, speed):
    return math.exp(-speed * n / length)


def kick(length=2400):
    out, phase = [], 0.0
    for n in range(length):
        freq = 45 + 110 * decay(n, length, 8)
        phase += 2 * math.pi * freq / SAMPLE_RATE
        out.append(math.sin(phase) * decay(n, length, 4))
    return to_bytes(out)


def snare(length=2200):
    noise = Noise(7)
    out = []
    for n in range(length):
        body = math.sin(2 * math.pi * 190 * n / SAMPLE_RATE) * decay(n, length, 10)
        out.append((0.6 * noise.next() + 0.4 * body) * decay(n, length, 5))
    return to_bytes(out)


def hat(length, seed):
    noise = Noise(seed)
    out, previous = [], 0.0
    for n in range(length):
        white = noise.next()
        out.append((white - previous) * 0.5 * decay(n, length, 5))  # high-passed noise
        previous = white
    return to_bytes(out)


def tom(freq, length=2600):
    out, phase = [], 0.0
    for n in range(length):
        phase += 2 * math.pi * freq * (1 + 0.5 * decay(n, length, 6)) / SAMPLE_RATE
        out.append(math.sin(phase) * decay(n, length, 4))
    return to_bytes(out)


def clap(length=2000):
    noise = Noise(11)
    out = []
    for n in range(length):
        bursts = 1.0 if n % 300 < 120 or n > 900 else 0.3
        out.append(noise.next() * bursts * decay(n, length, 5) * 0.8)
    return to_bytes(out)


def square(period=32):
    """One cycle of a square wave; 32 samples at the C-4 rate sound as C-4."""
    return [72] * (period // 2) + [-72] * (period // 2)


def delta(samples):
    """XM stores 8-bit sample data as differences between neighbours."""
    out, previous = bytearray(), 0
    for s in samples:
        out.append((s - previous) & 0xFF)
        previous = s
    return bytes(out)


def text(value, width):
    return value.encode("ascii").ljust(width, b"\0")


def sample_header(data, name, relative_note, loop=False, volume=48):
    loop_type = 1 if loop else 0
    loop_length = len(data) if loop else 0
    return struct.pack("<IIIBbBBbB", len(data), 0, loop_length, volume, 0, loop_type, 128, relative_note, 0) + text(
        name, 22
    )


def instrument(name, samples, key_map):
    """samples: list of (name, data, relative note, loop)."""
    header = text(name, 22) + struct.pack("<BH", 0, len(samples))
    header += struct.pack("<I", 40) + bytes(key_map)
    header += bytes(48 + 48)  # volume and panning envelopes, unused
    header += bytes([0, 0, 0, 0, 0, 0, 0, 0, 0, 0])  # points, sustain and loops, envelope types
    header += bytes([0, 0, 0, 0])  # vibrato
    header += struct.pack("<H", 0)  # fadeout
    header += bytes(22)  # reserved
    body = struct.pack("<I", 4 + len(header)) + header
    for sample_name, data, relative, loop in samples:
        body += sample_header(data, sample_name, relative, loop)
    for _, data, _, _ in samples:
        body += delta(data)
    return body


def pack_entry(cell):
    """A packed entry: a flag byte, then the fields that are set."""
    fields = list(cell) + [0] * (5 - len(cell))
    flags = 0x80
    for bit, value in enumerate(fields):
        if value:
            flags |= 1 << bit
    return bytes([flags] + [v for v in fields if v])


def pattern(cells):
    """cells: {(row, channel): (note, instrument, volume, effect, parameter)}."""
    data = b"".join(pack_entry(cells.get((row, ch), ())) for row in range(ROWS) for ch in range(CHANNELS))
    return struct.pack("<IBHH", 9, 0, ROWS, len(data)) + data


def melody_pattern(melody, bass, drums, first_speed=None):
    cells = {}
    for row, name in melody:
        cells[(row, 0)] = (KEY_OFF,) if name == "off" else (note(name), TONE)
    for row, name in bass:
        cells[(row, 1)] = (note(name), TONE)
    for row, channel, key in drums:
        cells[(row, channel)] = (note(key), DRUMS)
    if first_speed is not None:  # effect F on channel 4 sets the speed
        entry = (list(cells.get((0, 3), ())) + [0] * 5)[:5]
        entry[3:5] = [15, first_speed]
        cells[(0, 3)] = tuple(entry)
    return pattern(cells)


def beat(fill=False):
    # The player sounds one drum a row, the last channel's: a hat in the row of
    # a kick or a snare would silence it. So the hats play only between them.
    drums = []
    for bar in (0, 16):
        hits = [(bar, 2, KICK), (bar + 4, 2, SNARE), (bar + 8, 2, KICK), (bar + 10, 2, KICK), (bar + 12, 2, SNARE)]
        taken = {row for row, _, _ in hits}
        drums += hits + [(bar + r, 3, HAT) for r in range(0, 16, 2) if bar + r not in taken]
    if fill:
        drums = [d for d in drums if d[0] < 24]
        drums += [(24, 2, HIGH_TOM), (26, 2, HIGH_TOM), (28, 2, LOW_TOM), (30, 2, CLAP), (31, 3, OPEN_HAT)]
    else:
        drums += [(30, 3, OPEN_HAT)]
    return drums


def song_patterns():
    verse_melody = [(0, "E-4"), (4, "G-4"), (8, "C-5"), (12, "B-4"), (14, "A-4"), (16, "A-4"), (20, "C-5"),
                    (24, "E-5"), (28, "D-5"), (30, "off")]
    verse_bass = [(0, "C-2"), (6, "C-3"), (8, "C-2"), (12, "G-2"), (16, "A-2"), (22, "A-2"), (24, "E-2"), (28, "G-2")]
    turn_melody = [(0, "F-4"), (4, "A-4"), (8, "C-5"), (12, "A-4"), (16, "G-4"), (20, "B-4"), (24, "D-5"), (26, "C-5"),
                   (28, "B-4"), (31, "off")]
    turn_bass = [(0, "F-2"), (8, "F-2"), (12, "A-2"), (16, "G-2"), (24, "G-2"), (28, "D-2")]
    end_melody = [(0, "C-5"), (8, "G-4"), (12, "E-4"), (16, "C-4"), (24, "off")]
    end_bass = [(0, "C-2"), (8, "G-2"), (16, "C-2"), (24, "C-2")]
    return [
        melody_pattern(verse_melody, verse_bass, beat(), first_speed=5),
        melody_pattern(turn_melody, turn_bass, beat(fill=True)),
        melody_pattern(end_melody, end_bass, [(0, 2, KICK), (16, 2, KICK), (24, 2, CLAP), (28, 3, OPEN_HAT)]),
    ]


def module():
    orders = [0, 1, 0, 1, 2]
    patterns = song_patterns()
    drum_samples = [kick(), snare(), hat(700, 3), hat(2600, 5), tom(110), tom(170), clap()]
    key_map = [0] * 96
    drum_list = []
    for index, (key, data) in enumerate(zip(DRUM_KEYS, drum_samples)):
        key_map[note(key) - 1] = index
        offset = note(key) - note("C-4")
        # Each drum plays at its own rate on its own key.
        drum_list.append((["kick", "snare", "closed hat", "open hat", "low tom", "high tom", "clap"][index], data,
                          -offset, False))
    instruments = [
        instrument("tone", [("square", square(), 0, True)], [0] * 96),
        instrument("drums", drum_list, key_map),
    ]
    header = struct.pack("<IHHHHHHHH", 276, len(orders), 0, CHANNELS, len(patterns), len(instruments), 1, 6, 125)
    header += bytes(orders).ljust(256, b"\0")
    head = b"Extended Module: " + text("modbake example", 20) + b"\x1a" + text("modbake make_example", 20)
    head += struct.pack("<H", 0x0104)
    return head + header + b"".join(patterns) + b"".join(instruments)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("example.xm")
    out.write_bytes(module())


if __name__ == "__main__":
    main()
