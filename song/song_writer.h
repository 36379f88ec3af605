// The song as the player takes it, and how it is laid out as a song source:
// the `module` label, the order list with its `.loop` point and terminator,
// and one block per pattern.
//
// A pattern block is a label line, a head line with the row count and tempo
// byte, and the row bytes of tone channel 1 and then tone channel 2, sixteen to
// a line. Numbers are lower-case hexadecimal with at least two digits after a
// "#"; wider values are written whole (256 is #100).
//
// Row byte layout, as the player reads it:
//
//   byte            bits 0-5     bit 6          bit 7
//   tone channel 1  tone index   always 0       drum number bit 2
//   tone channel 2  tone index   drum bit 0     drum number bit 1
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

namespace modbake {

// One converted pattern: its label's number, its row count, its tempo byte
// (ticks per row plus one) and one byte per row for each tone channel, kept
// together: tone channel 1's rows, then tone channel 2's.
struct PatternBlock {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::uint32_t tempoByte = 0;
    std::vector<std::uint8_t> rowBytes;

    std::span<std::uint8_t> tone1() { return std::span(rowBytes).first(rowCount); }
    std::span<std::uint8_t> tone2() { return std::span(rowBytes).subspan(rowCount, rowCount); }
    std::span<const std::uint8_t> tone1() const { return std::span(rowBytes).first(rowCount); }
    std::span<const std::uint8_t> tone2() const { return std::span(rowBytes).subspan(rowCount, rowCount); }

    bool operator==(const PatternBlock&) const = default;
};

enum class WarningKind {
    RestartOutOfRange,  // `row`: the restart position
    TempoOutOfRange,    // `pattern`; `row`: its row count; `channel`: the module's channel count
    NoteOutOfRange,     // `pattern`, `row` and `channel` of the note
    MissingPattern,     // `pattern`; `row`: the rows of the empty block written for it
};

// Something the song was made with that the musician should know of; the song
// is complete all the same.
struct Warning {
    WarningKind kind = WarningKind::NoteOutOfRange;
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;

    bool operator==(const Warning&) const = default;
};

struct Song {
    std::vector<std::uint8_t> orders;  // the pattern number of each order position
    std::uint32_t loopPosition = 0;    // the order position `.loop` stands before
    std::vector<PatternBlock> blocks;  // in the order they are written
    std::vector<Warning> warnings;     // in the order they are reported

    std::span<const std::uint8_t> tone1(const PatternBlock& block) const { return block.tone1(); }
    std::span<const std::uint8_t> tone2(const PatternBlock& block) const { return block.tone2(); }

    bool operator==(const Song&) const = default;
};

// Writes the whole song source.
void writeSong(std::ostream& out, const Song& song);

// Writes "module", the order list and the terminator pair.
void writeOrderList(std::ostream& out, std::span<const std::uint8_t> orders, std::uint32_t loopPosition);

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte);

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes);

}  // namespace modbake
