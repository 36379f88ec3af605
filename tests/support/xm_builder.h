// Builds XM module bytes for tests: a header, an order table, patterns in
// packed or unpacked form, and instruments, in the layout of any format
// version: 0x0104, where the instruments follow the patterns, or 0x0103 and
// 0x0102, where they come first (and 0x0102 has shorter pattern headers).
// Instruments carry sample headers but no sample data.
//
// Real-world modules are not built here: the corpus tests fetch them at test
// time from Debian's game-music packages (see tests/corpus/fetch_modules.sh).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace modbake::fixture {

using Bytes = std::vector<std::uint8_t>;

// One channel entry; all fields 0 is an empty entry.
struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effectType = 0;
    std::uint8_t effectParameter = 0;
};

inline Cell tone(std::uint8_t note, std::uint8_t instrument = 1) { return Cell{note, instrument, 0, 0, 0}; }
inline Cell speed(std::uint8_t parameter) { return Cell{0, 0, 0, 15, parameter}; }
inline Cell keyOff(std::uint8_t instrument = 0) { return Cell{97, instrument, 0, 0, 0}; }

struct PatternSpec {
    std::uint16_t rows = 64;
    std::map<std::pair<int, int>, Cell> cells;  // by (row, channel)
    std::optional<std::uint32_t> headerLength;  // if not 9 (8 in version 0x0102); extra bytes are 0
    std::optional<std::uint16_t> packedSize;    // declared size, if not the real one
    std::optional<Bytes> rawData;               // data written as is
    // By (row, channel): the fields a packed entry stores whatever their
    // values, as bits 0 to 4 of its flag byte (note, instrument, volume,
    // effect type, parameter), in place of those its packing gives.
    std::map<std::pair<int, int>, std::uint8_t> storedFields;

    PatternSpec& set(int row, int channel, Cell cell) {
        cells[{row, channel}] = cell;
        return *this;
    }
};

inline PatternSpec rowsOf(std::uint16_t rows) {
    PatternSpec pattern;
    pattern.rows = rows;
    return pattern;
}

inline PatternSpec emptyData(std::uint16_t rows) {
    PatternSpec pattern = rowsOf(rows);
    pattern.rawData = Bytes{};
    return pattern;
}

// An instrument: its header of `headerSize` bytes (zero past the sample
// count) and `samples` sample headers of 40 bytes, each of a sample of length 0.
struct InstrumentSpec {
    std::uint32_t headerSize = 263;
    std::uint16_t samples = 1;
};

// Packed: only the fields that are not 0, as trackers save them. Shortest:
// the same, but an entry that stores all five fields is written unpacked, a
// byte shorter, as FastTracker 2 saves it. AllFields and AllButVolume: every
// entry packed with the same flag byte (0x9f, 0x9b), storing the fields named
// even when they are 0, as some programs write them.
enum class Packing { Packed, Unpacked, AllFields, AllButVolume, Shortest };

struct XmBuilder {
    // The tracker name: libxmp and libopenmpt follow some of FT2's quirks
    // only for the trackers they take to be FT2's or OpenMPT's.
    std::string trackerName = "modbake fixture";
    std::uint16_t version = 0x0104;
    std::uint16_t channels = 2;
    std::uint16_t restart = 0;
    std::uint16_t defaultTempo = 6;
    std::uint16_t defaultBpm = 125;
    Bytes orders = {0};
    std::optional<std::uint16_t> songLength;    // if not orders.size()
    std::optional<std::uint16_t> patternCount;  // if not patterns.size()
    std::optional<std::uint32_t> headerSize;    // if not 20 + max(256, orders)
    std::vector<PatternSpec> patterns;
    std::vector<InstrumentSpec> instruments;

    Bytes build(Packing packing = Packing::Packed) const;
};

// Encodes one pattern's entries, row-major, as the data of a stored pattern.
Bytes encodePatternData(const PatternSpec& pattern, std::uint16_t channels, Packing packing);

void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Offset of stored pattern `index` in bytes made by XmBuilder::build, of a
// version 0x0104 module.
std::size_t patternOffset(const Bytes& bytes, std::size_t index);

}  // namespace modbake::fixture
