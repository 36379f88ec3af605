// The song as the player plays it: the blocks of the song source with their
// tones and drums, the copies among them, their sizes, the speed at each
// order position, and the song's length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "report/kinds.h"
#include "report/scan.h"
#include "song/song.h"
#include "xm/layout.h"

namespace modbake::report {

// A run of rows that holds one tone on one tone channel.
struct ToneRun {
    std::uint32_t firstRow = 0;
    std::uint32_t rows = 0;
    std::uint8_t tone = 0;  // tone index, 1 to 47

    bool operator==(const ToneRun&) const = default;
};

struct DrumHit {
    std::uint32_t row = 0;
    std::uint8_t drum = 0;      // 1 to 7
    std::uint32_t channel = 0;  // the module channel (from 0) it comes from

    bool operator==(const DrumHit&) const = default;
};

// What a tracker's speed does in a pattern after its row 00, in row order:
// a speed effect at a row, or a swing, named once, at its first row after
// row 00 (`swing` set; `row` and `speed` then are that row's).
struct SpeedChange {
    std::uint32_t row = 0;
    std::uint8_t speed = 0;
    std::optional<Swing> swing;

    bool operator==(const SpeedChange&) const = default;
};
// `entrySpeed`: the speed playing when the pattern starts, where known; a
// speed effect that sets the speed already playing is no change.
std::vector<SpeedChange> speedChangesAfterFirstRow(const PatternScan& pattern,
                                                   std::optional<std::uint32_t> entrySpeed = std::nullopt);

// How a pattern with a swing plays at one speed and keeps its length and its
// feel: at the greatest common divisor of every speed its rows play, each
// row spread over its speed divided by that one. Where the pattern's ticks
// are a whole number of its rows, one average speed keeps the length too,
// but not the feel.
struct EvenSpeed {
    std::uint32_t speed = 0;  // the common divisor
    std::uint32_t rows = 0;   // the rows the pattern takes at it
    std::optional<std::uint32_t> average;
    std::uint32_t lastSpeed = 0;  // the speed the tracker plays the pattern's last row at

    bool operator==(const EvenSpeed&) const = default;
};
// `entrySpeed`: the speed of row 00 as a tracker plays it. None where the
// pattern has no swing or plays F00.
std::optional<EvenSpeed> evenSpeedOf(const PatternScan& pattern, std::uint32_t entrySpeed);

// One block of the song source (the pattern as the player stores it), with
// what the page draws of it.
struct BlockFacts {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::uint32_t tempoByte = 0;
    std::optional<std::uint32_t> playerSpeed;  // the tempo byte minus one; none when it does not fit
    std::uint64_t bytes = 0;
    bool stored = true;   // false for a block written for a missing pattern
    bool played = false;  // named in the order list
    // The copy of the same rows, tempo byte and row bytes that is kept: the
    // first played one of the set, or the first of the set when none is
    // played. None for the kept copy itself and for a block like no other.
    std::optional<std::uint32_t> sameAs;
    bool savable = false;  // unplayed, or a copy of another kept block: its bytes counted once
    std::vector<ToneRun> tone1;
    std::vector<ToneRun> tone2;
    std::vector<DrumHit> drums;
    std::vector<SpeedChange> speedChanges;  // a tracker's, after row 00, at the first position that plays it
    std::optional<EvenSpeed> evenSpeed;     // for a played pattern with a swing, at the first position
    // The stored pattern whose last speed effect the player plays this block
    // at, where it is an earlier one (the conversion carries the speed in
    // stored order); none where it is its own or the header's.
    std::optional<std::uint32_t> speedFrom;
    std::optional<std::uint32_t> firstPosition;  // the first order position that plays it
    // Every mark of the pattern, the scan's and those the order list gives
    // (ToneCutAtPatternStart at row 0, SpeedFromStoredOrder at row 0 on
    // channel 0), by row.
    std::vector<Mark> marks;
};

// The blocks of the song in the order of the song source, each with its
// copies found.
std::vector<BlockFacts> playerBlocks(const ModuleScan& scan, const Song& song);

// Where the block of each pattern number an order entry can name lies among
// the blocks, or kNoBlock.
inline constexpr std::int32_t kNoBlock = -1;
using BlockIndex = std::array<std::int32_t, kPatternTableSize>;
BlockIndex indexBlocks(const std::vector<BlockFacts>& blocks);

enum class SpeedDifference { None, StoredOrderCarry, SetAfterFirstRow, OutOfRange };

// The speed at one order position, walking the order list as the player
// does: every position once, from row 0.
struct PositionSpeed {
    std::uint32_t position = 0;
    std::uint8_t pattern = 0;
    std::uint32_t trackerSpeed = 0;            // the tracker's speed at the pattern's first row
    std::uint32_t trackerBpm = 0;              // the tracker's BPM at the pattern's first row
    std::optional<std::uint32_t> playerSpeed;  // the player's speed for the whole pattern; none when it does not fit
    SpeedDifference difference = SpeedDifference::None;
};
std::vector<PositionSpeed> positionSpeeds(const ModuleScan& scan, const std::vector<BlockFacts>& blocks,
                                          const BlockIndex& blockIndex);

// Each stored block's speed changes after row 00, as a tracker plays them at
// the first position that plays the pattern.
void addSpeedChanges(const ModuleScan& scan, const std::vector<PositionSpeed>& speeds, std::vector<BlockFacts>& blocks);

// The song as the player plays it: every order position once, every row of
// its block, at the block's speed.
struct PlayerSong {
    std::uint64_t rows = 0;
    std::uint64_t ticks = 0;                       // the sum of rows times speed of the played blocks that fit a byte
    bool speedZero = false;                        // some played block has speed 0 (tempo byte 01)
    std::vector<std::uint32_t> speedZeroPatterns;  // those blocks' pattern numbers, each once, in play order
    bool speedDoesNotFit = false;  // some played block's tempo byte does not fit: its ticks are not counted
};
PlayerSong playerSong(const Song& song, const std::vector<BlockFacts>& blocks, const BlockIndex& blockIndex);

}  // namespace modbake::report
