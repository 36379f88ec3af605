/*
 * Turns the converted song and the scan of its module into the facts the report draws.
 * playerBlocks comes first and gives the vector that the rest works on; indexBlocks then maps
 * pattern numbers to places in it. positionSpeeds needs both, and addSpeedChanges needs its
 * result, because a pattern's entry speed is the tracker's speed at the first position that plays
 * it. The player's speed is one value a block, while the tracker's is carried from position to
 * position, and the differences come from comparing the two.
 */
#include "report/player_song.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <span>
#include <string_view>
#include <unordered_map>

#include "song/assembled_size.h"
#include "song/player.h"

namespace modbake::report {
namespace {

// Tone index 0 ends a run, and so does another tone: rows with tones 5, 5, 0, 5 give a run of two
// rows at row 0 and a run of one at row 3. Two strikes of one tone on adjacent rows merge, since
// only the tone index is compared.
std::vector<ToneRun> toneRuns(std::span<const std::uint8_t> rowBytes) {
    std::vector<ToneRun> runs;
    for (std::uint32_t row = 0; row < rowBytes.size(); ++row) {
        const auto tone = toneOfRowByte(rowBytes[row]);
        if (tone == 0) continue;
        if (!runs.empty() && runs.back().tone == tone && runs.back().firstRow + runs.back().rows == row)
            ++runs.back().rows;
        else
            runs.push_back({row, 1, tone});
    }
    return runs;
}

// The second hash is shifted by one so that two equal tone channels do not cancel out in the XOR,
// and swapped channels hash differently. The string views only borrow the row bytes for the time
// of the call.
std::size_t hashBlock(const PatternBlock& block, std::span<const std::uint8_t> tone1,
                      std::span<const std::uint8_t> tone2) {
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    return std::hash<std::string_view>{}(text(tone1)) ^ (std::hash<std::string_view>{}(text(tone2)) << 1) ^
           (std::size_t{block.rowCount} << 8) ^ block.tempoByte;
}

// Groups the blocks with the same rows, tempo byte and row bytes, and keeps
// one copy of each group: the first played one, so that the order list can
// point at it, or the first when none is played. Every other copy names the
// kept one.
void findRepeats(const Song& song, std::vector<BlockFacts>& blocks) {
    // The hash only narrows the search: blocks whose hashes collide share a candidate list, and
    // the comparison below decides whether they are equal.
    std::unordered_map<std::size_t, std::vector<std::size_t>> seen;  // hash: the first block of each group
    std::vector<std::size_t> groupOf(song.blocks.size());
    for (std::size_t k = 0; k < song.blocks.size(); ++k) {
        const PatternBlock& block = song.blocks[k];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        std::vector<std::size_t>& candidates = seen[hashBlock(block, tone1, tone2)];
        groupOf[k] = k;
        for (const std::size_t first : candidates) {
            const PatternBlock& other = song.blocks[first];
            // The row counts are compared first because std::equal takes its length from this
            // block alone and would read past the end of a shorter one.
            if (other.rowCount == block.rowCount && other.tempoByte == block.tempoByte &&
                std::equal(tone1.begin(), tone1.end(), song.tone1(other).begin()) &&
                std::equal(tone2.begin(), tone2.end(), song.tone2(other).begin())) {
                groupOf[k] = first;
                break;
            }
        }
        if (groupOf[k] == k) candidates.push_back(k);
    }
    std::vector<std::size_t> kept(song.blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::size_t group = groupOf[k];
        if (group == k) kept[group] = k;
        // A group's number is its first block's place, so kept[group] is set before a later copy
        // reads it. Once a played copy is kept, the condition fails for the rest. With equal
        // blocks 0 (unplayed), 3 and 5 (both played), 3 is kept and both 0 and 5 name it.
        if (blocks[k].played && !blocks[kept[group]].played) kept[group] = k;
    }
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::size_t keep = kept[groupOf[k]];
        // sameAs holds a pattern number, while keep and k are places in the vector.
        if (keep != k) blocks[k].sameAs = blocks[keep].index;
        blocks[k].savable = !blocks[k].played || keep != k;
    }
}

}  // namespace

std::vector<BlockFacts> playerBlocks(const ModuleScan& scan, const Song& song) {
    std::vector<BlockFacts> blocks;
    std::array<bool, kPatternTableSize> played{};
    std::array<std::optional<std::uint32_t>, kPatternTableSize> firstPosition{};
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        played[song.orders[position]] = true;
        if (!firstPosition[song.orders[position]]) firstPosition[song.orders[position]] = position;
    }
    // Carried in stored order, not play order: if pattern 2 has a speed effect and 3 and 4 have
    // none, both get speedFrom 2. It stays empty until some pattern sets a speed, which leaves the
    // header's.
    std::optional<std::uint32_t> lastWithSpeed;
    blocks.reserve(song.blocks.size());
    for (const PatternBlock& block : song.blocks) {
        BlockFacts& shown = blocks.emplace_back();
        shown.index = block.index;
        shown.rowCount = block.rowCount;
        shown.tempoByte = block.tempoByte;
        if (tempoByteFits(block.tempoByte)) shown.playerSpeed = tempoOfByte(block.tempoByte);
        shown.bytes = blockBytes(block.rowCount);
        shown.stored = block.index < scan.patterns.size();
        shown.played = block.index < kPatternTableSize && played[block.index];
        if (shown.played) shown.firstPosition = firstPosition[block.index];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        shown.tone1 = toneRuns(tone1);
        shown.tone2 = toneRuns(tone2);
        const PatternScan* patternScan = shown.stored ? &scan.patterns[block.index] : nullptr;
        if (patternScan != nullptr && patternScan->lastSpeed)
            lastWithSpeed = block.index;
        else
            shown.speedFrom = lastWithSpeed;
        // The scan has the channel of each row's drum, by row as here.
        const std::span<const RowDrum> drumChannels =
            patternScan != nullptr ? std::span<const RowDrum>(patternScan->drums) : std::span<const RowDrum>();
        // Moves forward only, as both lists run by row, so one pass pairs each drum with its
        // channel. A drum without an entry in the scan gets channel 0.
        std::size_t next = 0;
        for (std::uint32_t row = 0; row < block.rowCount; ++row) {
            const std::uint8_t drum = drumOfRow(tone1[row], tone2[row]);
            if (drum == 0) continue;
            while (next < drumChannels.size() && drumChannels[next].row < row) ++next;
            const bool known = next < drumChannels.size() && drumChannels[next].row == row;
            shown.drums.push_back({row, drum, known ? drumChannels[next].channel : 0});
        }
    }
    findRepeats(song, blocks);
    return blocks;
}

// The values are places in this very vector, so the index must be built again if blocks are added,
// removed or reordered.
BlockIndex indexBlocks(const std::vector<BlockFacts>& blocks) {
    BlockIndex blockIndex{};
    blockIndex.fill(kNoBlock);
    for (std::size_t k = 0; k < blocks.size(); ++k)
        if (blocks[k].index < kPatternTableSize) blockIndex[blocks[k].index] = static_cast<std::int32_t>(k);
    return blockIndex;
}

std::vector<PositionSpeed> positionSpeeds(const ModuleScan& scan, const std::vector<BlockFacts>& blocks,
                                          const BlockIndex& blockIndex) {
    std::vector<PositionSpeed> speeds;
    std::uint32_t running = scan.header.defaultTempo;
    std::uint32_t runningBpm = scan.header.defaultBpm;
    for (std::uint32_t position = 0; position < scan.orders.size(); ++position) {
        const std::uint8_t pattern = scan.orders[position];
        const PatternScan* patternScan = pattern < scan.patterns.size() ? &scan.patterns[pattern] : nullptr;
        PositionSpeed speed;
        speed.position = position;
        speed.pattern = pattern;
        // Read before `running` is updated, as the order matters: with 6 running, a pattern that
        // sets 3 at row 0 and 4 at row 16 has trackerSpeed 3 here, and the next position starts
        // from 4.
        speed.trackerSpeed = patternScan && patternScan->firstRowSpeed ? *patternScan->firstRowSpeed : running;
        if (patternScan && patternScan->lastSpeed) running = *patternScan->lastSpeed;
        const bool bpmAtFirstRow = patternScan && !patternScan->bpms.empty() && patternScan->bpms[0].row == 0;
        speed.trackerBpm = bpmAtFirstRow ? patternScan->bpms[0].bpm : runningBpm;
        if (patternScan && !patternScan->bpms.empty()) runningBpm = patternScan->bpms.back().bpm;
        if (blockIndex[pattern] != kNoBlock) speed.playerSpeed = blocks[blockIndex[pattern]].playerSpeed;
        // The missing speed is tested first, since the next test dereferences it. None says only
        // that the speeds agree at the pattern's first row; a change further down does not count
        // here.
        if (!speed.playerSpeed)
            speed.difference = SpeedDifference::OutOfRange;
        else if (*speed.playerSpeed == speed.trackerSpeed)
            speed.difference = SpeedDifference::None;
        else if (patternScan && patternScan->speedAfterFirstRow)
            speed.difference = SpeedDifference::SetAfterFirstRow;
        else
            speed.difference = SpeedDifference::StoredOrderCarry;
        speeds.push_back(speed);
    }
    return speeds;
}

PlayerSong playerSong(const Song& song, const std::vector<BlockFacts>& blocks, const BlockIndex& blockIndex) {
    PlayerSong player;
    for (const std::uint8_t pattern : song.orders) {
        if (blockIndex[pattern] == kNoBlock) continue;
        const BlockFacts& block = blocks[blockIndex[pattern]];
        player.rows += block.rowCount;
        // A block whose tempo byte does not fit still adds its rows, but no ticks, so rows and
        // ticks then cover different blocks.
        if (!block.playerSpeed) {
            player.speedDoesNotFit = true;
            continue;
        }
        player.ticks += std::uint64_t{block.rowCount} * *block.playerSpeed;
        if (*block.playerSpeed == 0) {
            player.speedZero = true;
            if (std::find(player.speedZeroPatterns.begin(), player.speedZeroPatterns.end(), block.index) ==
                player.speedZeroPatterns.end())
                player.speedZeroPatterns.push_back(block.index);
        }
    }
    return player;
}

// The positions found from the song's order list index `speeds`, which was built from the scan's,
// so the two lists must match. An unplayed block has no entry speed: its changes are still listed,
// but it gets no evenSpeed.
void addSpeedChanges(const ModuleScan& scan, const std::vector<PositionSpeed>& speeds,
                     std::vector<BlockFacts>& blocks) {
    for (BlockFacts& block : blocks) {
        if (!block.stored) continue;
        std::optional<std::uint32_t> entrySpeed;
        if (block.firstPosition) entrySpeed = speeds[*block.firstPosition].trackerSpeed;
        block.speedChanges = speedChangesAfterFirstRow(scan.patterns[block.index], entrySpeed);
        if (entrySpeed) block.evenSpeed = evenSpeedOf(scan.patterns[block.index], *entrySpeed);
    }
}

// With 64 rows alternating between speeds 6 and 3, the ticks are 288 and the divisor 3, which
// gives 96 rows. 288 is not a multiple of 64, so there is no average.
std::optional<EvenSpeed> evenSpeedOf(const PatternScan& pattern, std::uint32_t entrySpeed) {
    if (pattern.swings.empty() || pattern.rowCount == 0) return std::nullopt;
    std::uint64_t ticks = 0;
    // Zero is the neutral start, as gcd(0, n) is n. The return on speed 0 below keeps the divisor
    // above zero for the division after the loop.
    std::uint32_t divisor = 0;
    std::uint32_t playing = entrySpeed;
    std::size_t next = 0;
    for (std::uint32_t row = 0; row < pattern.rowCount; ++row) {
        // Takes every speed stored for the row, so the last one counts; a row without one keeps
        // the speed before it.
        for (; next < pattern.speeds.size() && pattern.speeds[next].row == row; ++next)
            playing = pattern.speeds[next].speed;
        if (playing == 0) return std::nullopt;
        ticks += playing;
        divisor = std::gcd(divisor, playing);
    }
    EvenSpeed even{divisor, static_cast<std::uint32_t>(ticks / divisor), std::nullopt, playing};
    if (ticks % pattern.rowCount == 0) even.average = static_cast<std::uint32_t>(ticks / pattern.rowCount);
    return even;
}

std::vector<SpeedChange> speedChangesAfterFirstRow(const PatternScan& pattern,
                                                   std::optional<std::uint32_t> entrySpeed) {
    std::vector<SpeedChange> changes;
    std::size_t swing = 0;
    std::optional<std::uint32_t> playing = entrySpeed;
    for (const RowSpeed& speed : pattern.speeds) {
        const bool same = playing && *playing == speed.speed;
        // Updated inside a swing too, so that the first effect after it is compared with the speed
        // the swing ended on.
        playing = speed.speed;
        // Passes the swings that end before this row; both lists must be in row order for that.
        while (swing < pattern.swings.size() &&
               pattern.swings[swing].firstRow + pattern.swings[swing].rows <= speed.row)
            ++swing;
        const Swing* in = swing < pattern.swings.size() && pattern.swings[swing].firstRow <= speed.row
                              ? &pattern.swings[swing]
                              : nullptr;
        // Inside a swing only one row is named, its first or row 1 if it starts at row 0, and
        // whether the speed changes there is not asked. Elsewhere, with an entry speed of 6, a
        // speed 6 at row 8 is left out and a 3 at row 16 is listed. Without a known entry speed,
        // the first effect after row 0 counts as a change unless row 0 sets the same speed.
        if (in != nullptr ? speed.row == std::max<std::uint32_t>(in->firstRow, 1) : speed.row != 0 && !same)
            changes.push_back({speed.row, speed.speed, in != nullptr ? std::optional<Swing>(*in) : std::nullopt});
    }
    return changes;
}

}  // namespace modbake::report
