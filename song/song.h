// The song as the player takes it: the order list with its loop point, one
// block per pattern, and what the musician should be told about it. Made by
// the pattern conversion, written out by the song writer.
//
// Row byte layout, as the player reads it:
//
//   byte            bits 0-5     bit 6          bit 7
//   tone channel 1  tone index   always 0       drum number bit 2
//   tone channel 2  tone index   drum bit 0     drum number bit 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace modbake {

// One converted pattern: its label's number, its row count, its tempo byte
// (the tempo in ticks per row, plus one) and where its row bytes begin in the
// song's `rowBytes`: tone channel 1's rows, then tone channel 2's.
struct PatternBlock {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::uint32_t tempoByte = 0;
    std::size_t firstRowByte = 0;

    bool operator==(const PatternBlock&) const = default;
};

enum class WarningKind {
    RestartOutOfRange,  // `restartPosition`
    TempoOutOfRange,    // `pattern`, its `rowCount` and the module's `channelCount`
    NoteOutOfRange,     // `pattern`, `row` and `channel` of the note
    MissingPattern,     // `pattern` and the `rowCount` of the empty block written for it
};

// Something the song was made with that the musician should know of; the song
// is complete all the same. Each field means one thing; those a kind does not
// use are 0.
struct Warning {
    WarningKind kind = WarningKind::NoteOutOfRange;
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;
    std::uint32_t restartPosition = 0;
    std::uint32_t rowCount = 0;
    std::uint32_t channelCount = 0;

    bool operator==(const Warning&) const = default;
};

// The order position a song goes on at after `position`, of `positions`: the
// next one, or the loop position after the last. Trackers and the player go
// on alike.
inline constexpr std::uint32_t positionAfter(std::uint32_t position, std::size_t positions,
                                             std::uint32_t loopPosition) {
    return position + 1 < positions ? position + 1 : loopPosition;
}

struct Song {
    std::vector<std::uint8_t> orders;  // the pattern number of each order position
    std::uint32_t loopPosition = 0;    // the order position `.loop` stands before
    std::vector<PatternBlock> blocks;  // in the order they are written
    // The row bytes of every block, kept together so that many small blocks
    // cost little.
    std::vector<std::uint8_t> rowBytes;
    std::vector<Warning> warnings;  // in the order they are reported

    std::uint32_t positionAfter(std::uint32_t position) const {
        return modbake::positionAfter(position, orders.size(), loopPosition);
    }

    std::span<const std::uint8_t> tone1(const PatternBlock& block) const {
        return std::span(rowBytes).subspan(block.firstRowByte, block.rowCount);
    }
    std::span<const std::uint8_t> tone2(const PatternBlock& block) const {
        return std::span(rowBytes).subspan(block.firstRowByte + block.rowCount, block.rowCount);
    }

    bool operator==(const Song&) const = default;
};

}  // namespace modbake
