#include "report/differences.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>

#include "song/convert.h"
#include "song/player.h"
#include "xm/layout.h"

namespace modbake::report {
namespace {

// Gathers each kind's places, counts and measure.
class KindGathering {
public:
    void add(Difference kind, const Spot& spot) {
        count(kind, spot.mark.channel);
        place(kind, spot);
    }
    // A place counted, and one of the first places named, apart. A kind of a
    // whole row, such as a pattern's speed, has no channel.
    void count(Difference kind, std::optional<std::uint32_t> channel) {
        Gathered& gathered = kinds_[static_cast<std::size_t>(kind)];
        ++gathered.facts.count;
        if (channel) ++gathered.byChannel[*channel];
    }
    // A pattern's tally of a kind: its count, and its count on each channel.
    void count(const KindTally& tally, std::span<const KindOnChannel> byChannel, std::uint32_t less = 0,
               std::uint32_t lessOn = 0) {
        Gathered& gathered = kinds_[static_cast<std::size_t>(tally.kind)];
        gathered.facts.count += tally.count - less;
        for (const KindOnChannel& on : byChannel)
            if (on.kind == tally.kind && on.count > (on.channel == lessOn ? less : 0))
                gathered.byChannel[on.channel] += on.count - (on.channel == lessOn ? less : 0);
    }
    void place(Difference kind, const Spot& spot) {
        if (wantsPlaces(kind)) kinds_[static_cast<std::size_t>(kind)].facts.first.push_back(spot);
    }
    [[nodiscard]] bool wantsPlaces(Difference kind) const {
        return kinds_[static_cast<std::size_t>(kind)].facts.first.size() < kPlacesShown;
    }
    void measure(Difference kind, std::uint64_t rows) { kinds_[static_cast<std::size_t>(kind)].facts.measure += rows; }

    std::vector<KindFacts> ranked() {
        std::vector<KindFacts> kinds;
        for (std::size_t k = 0; k < kDifferenceKinds; ++k) {
            Gathered& gathered = kinds_[k];
            if (gathered.facts.count == 0) continue;
            gathered.facts.kind = static_cast<Difference>(k);
            gathered.facts.group = groupOf(gathered.facts.kind);
            for (const auto& [channel, count] : gathered.byChannel)
                gathered.facts.byChannel.push_back({channel, count});
            kinds.push_back(std::move(gathered.facts));
        }
        // A kind that touches no row of the song, heard nowhere, comes after
        // those that do.
        std::stable_sort(kinds.begin(), kinds.end(), [](const KindFacts& a, const KindFacts& b) {
            if ((a.measure == 0) != (b.measure == 0)) return a.measure != 0;
            if (a.group != b.group) return a.group < b.group;
            if (a.measure != b.measure) return a.measure > b.measure;
            return a.count > b.count;
        });
        return kinds;
    }

private:
    struct Gathered {
        KindFacts facts;
        std::map<std::uint32_t, std::uint64_t> byChannel;
    };
    std::array<Gathered, kDifferenceKinds> kinds_;
};

// A mark the order list gives a block, once however often the pattern is
// played: looked for only among those, from `from` on, which are few.
void addMark(BlockFacts& block, std::size_t from, const Mark& mark) {
    const auto given = std::span(block.marks).subspan(from);
    if (std::find(given.begin(), given.end(), mark) == given.end()) block.marks.push_back(mark);
}

// A speed effect after row 00 that is the pattern's first and sets the
// speed the tracker plays on entering it at its first position: no change.
bool setsTheSpeedPlaying(const Mark& mark, const PatternScan& pattern, const BlockFacts& block,
                         const std::vector<PositionSpeed>& speeds) {
    return mark.kind == Difference::SpeedInPattern && block.firstPosition && !pattern.speeds.empty() &&
           pattern.speeds.front().row == mark.row && speeds[*block.firstPosition].trackerSpeed == mark.effectParameter;
}

// How many order positions play each stored pattern.
std::vector<std::uint32_t> timesPlayed(const ModuleScan& scan, const Song& song) {
    std::vector<std::uint32_t> times(scan.patterns.size(), 0);
    for (const std::uint8_t pattern : song.orders)
        if (pattern < scan.patterns.size()) ++times[pattern];
    return times;
}

// The kinds found in the entries of the patterns the order list plays, each
// pattern once, in reading order, named at the first position that plays
// it; their measure at every position that plays it. Notes without an
// instrument are the walk's (below), but measured here. Each stored block
// takes its pattern's marks but those, the unplayed too, for the page.
void entryKinds(const KindSources& from, KindGathering& kinds, std::vector<BlockFacts>& blocks) {
    const ModuleScan& scan = from.scan;
    const std::vector<std::uint32_t> times = timesPlayed(scan, from.song);
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        const PatternScan& patternScan = scan.patterns[pattern];
        BlockFacts& block = blocks[pattern];
        std::optional<std::uint32_t> unchangedOn;  // the channel of a speed mark that changes nothing
        for (const Mark& mark : patternScan.marks) {
            if (mark.kind == Difference::NoInstrument) continue;
            if (setsTheSpeedPlaying(mark, patternScan, block, from.speeds)) {
                unchangedOn = mark.channel;
                continue;
            }
            block.marks.push_back(mark);
            if (block.played) kinds.place(mark.kind, Spot{pattern, block.firstPosition, mark});
        }
        for (const KindTally& tally : patternScan.tallies) {
            if (groupOf(tally.kind) == KindGroup::Notes) kinds.measure(tally.kind, tally.rowsSounding * times[pattern]);
            if (groupOf(tally.kind) == KindGroup::Timbre)
                kinds.measure(tally.kind, std::uint64_t{tally.rowsWith} * times[pattern]);
            if (!block.played || tally.kind == Difference::NoInstrument) continue;
            const bool less = unchangedOn && tally.kind == Difference::SpeedInPattern;
            kinds.count(tally, patternScan.byChannel, less ? 1 : 0, unchangedOn.value_or(0));
        }
    }
}

// Notes without an instrument, with the instrument FT2 plays them with: the
// channel's last one in the order the tracker plays the positions, each
// pattern the walk plays counted once, at its first visit. A stored
// pattern's block is the one of its index, since the song has them first, in
// stored order.
void noInstrumentKinds(const KindSources& from, KindGathering& kinds, std::vector<BlockFacts>& blocks) {
    const ModuleScan& scan = from.scan;
    std::vector<std::uint8_t> instruments(scan.header.channelCount, 0);
    std::vector<bool> resolved(scan.patterns.size(), false);
    for (const std::uint32_t position : from.tracker.entered) {
        const std::uint8_t pattern = scan.orders[position];
        if (pattern >= scan.patterns.size()) continue;
        const PatternScan& patternScan = scan.patterns[pattern];
        if (!resolved[pattern]) {
            for (const Mark& mark : patternScan.marks) {
                if (mark.kind != Difference::NoInstrument) continue;
                Spot spot{pattern, position, mark};
                if (spot.mark.instrument == 0) spot.mark.instrument = instruments[mark.channel];
                kinds.place(Difference::NoInstrument, spot);
                blocks[pattern].marks.push_back(spot.mark);
            }
            for (const KindTally& tally : patternScan.tallies)
                if (tally.kind == Difference::NoInstrument) kinds.count(tally, patternScan.byChannel);
        }
        resolved[pattern] = true;
        for (const ChannelInstrument& last : patternScan.lastInstruments) instruments[last.channel] = last.instrument;
    }
    // Those the tracker never plays, as the pattern alone tells.
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        if (resolved[pattern]) continue;
        for (const Mark& mark : scan.patterns[pattern].marks)
            if (mark.kind == Difference::NoInstrument) blocks[pattern].marks.push_back(mark);
    }
}

// The marks the order list gives each block, looked for only among
// themselves: each block's marks from `givenFrom` on.
struct GivenMarks {
    std::vector<BlockFacts>& blocks;
    std::vector<std::size_t> givenFrom;

    void add(std::int32_t block, const Mark& mark) {
        const auto k = static_cast<std::size_t>(block);
        addMark(blocks[k], givenFrom[k], mark);
    }
};

// Tones cut at the next pattern's first row, in the player's order: every
// position, then the restart position; each cut until the channel's first
// note or key off in the next pattern.
void toneCutKinds(const KindSources& from, KindGathering& kinds, GivenMarks& given) {
    const Song& song = from.song;
    const ModuleScan& scan = from.scan;
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        const std::uint32_t nextPosition = song.positionAfter(position);
        const std::int32_t fromBlock = from.blockIndex[song.orders[position]];
        const std::int32_t to = from.blockIndex[song.orders[nextPosition]];
        if (fromBlock == kNoBlock || to == kNoBlock) continue;
        const PatternBlock& block = song.blocks[static_cast<std::size_t>(fromBlock)];
        if (block.rowCount == 0) continue;
        const std::uint8_t toPattern = song.orders[nextPosition];
        const PatternScan* toScan = toPattern < scan.patterns.size() ? &scan.patterns[toPattern] : nullptr;
        const std::uint32_t lastRow = block.rowCount - 1u;
        const std::array<std::uint8_t, kToneChannels> lastTones = {toneOfRowByte(song.tone1(block)[lastRow]),
                                                                   toneOfRowByte(song.tone2(block)[lastRow])};
        for (std::uint32_t channel = 0; channel < kToneChannels; ++channel) {
            const std::uint32_t cut = toScan != nullptr ? toScan->firstStrike[channel] : kMissingPatternRows;
            if (lastTones[channel] == 0 || cut == 0) continue;
            const Mark mark{0, channel, Difference::ToneCutAtPatternStart, noteOfTone(lastTones[channel])};
            kinds.add(Difference::ToneCutAtPatternStart, Spot{toPattern, nextPosition, mark});
            kinds.measure(Difference::ToneCutAtPatternStart, cut);
            given.add(to, mark);
        }
    }
}

// Speeds the player takes from the pattern stored before.
void storedOrderSpeedKinds(const KindSources& from, KindGathering& kinds, GivenMarks& given) {
    for (const PositionSpeed& speed : from.speeds) {
        if (speed.difference != SpeedDifference::StoredOrderCarry) continue;
        const Mark mark{0, 0, Difference::SpeedFromStoredOrder};
        kinds.count(Difference::SpeedFromStoredOrder, std::nullopt);
        kinds.place(Difference::SpeedFromStoredOrder, Spot{speed.pattern, speed.position, mark});
        const std::int32_t block = from.blockIndex[speed.pattern];
        if (block != kNoBlock) given.add(block, mark);
    }
}

// The patterns the player plays at speed 0, each once, named at the first
// position that plays it.
void speedZeroKinds(const KindSources& from, KindGathering& kinds, GivenMarks& given) {
    std::vector<bool> named(kPatternTableSize, false);
    for (const PositionSpeed& speed : from.speeds) {
        if (speed.playerSpeed != 0U || named[speed.pattern]) continue;
        named[speed.pattern] = true;
        const Mark mark{0, 0, Difference::SpeedZero};
        kinds.count(Difference::SpeedZero, std::nullopt);
        kinds.place(Difference::SpeedZero, Spot{speed.pattern, speed.position, mark});
        const std::int32_t block = from.blockIndex[speed.pattern];
        if (block != kNoBlock) given.add(block, mark);
    }
}

// The rows each position plays at a speed or BPM other than the tracker's,
// playing its pattern straight through as the player does: a speed that
// differs from the player's one for the pattern (from a change after row 00,
// or from the row 00 speed the player takes from the stored order; a
// pattern at speed 0 is that kind's alone, whatever set it), and a BPM other
// than the song's first.
void speedMeasures(const KindSources& from, KindGathering& kinds) {
    const ModuleScan& scan = from.scan;
    for (const PositionSpeed& position : from.speeds) {
        if (!position.playerSpeed) continue;
        const std::uint8_t pattern = position.pattern;
        const PatternScan* patternScan = pattern < scan.patterns.size() ? &scan.patterns[pattern] : nullptr;
        const std::uint32_t rows = patternScan != nullptr ? patternScan->rowCount : kMissingPatternRows;
        Difference speedKind = patternScan != nullptr && patternScan->speedAfterFirstRow
                                   ? Difference::SpeedInPattern
                                   : Difference::SpeedFromStoredOrder;
        if (*position.playerSpeed == 0) speedKind = Difference::SpeedZero;
        std::uint32_t speed = position.trackerSpeed;
        std::uint32_t bpm = position.trackerBpm;
        std::size_t nextSpeed = 0;
        std::size_t nextBpm = 0;
        std::uint32_t row = 0;
        while (row < rows) {
            // The rows up to the next row that sets a speed or a BPM.
            std::uint32_t end = rows;
            if (patternScan != nullptr) {
                while (nextSpeed < patternScan->speeds.size() && patternScan->speeds[nextSpeed].row <= row) {
                    if (patternScan->speeds[nextSpeed].row > 0 && patternScan->speeds[nextSpeed].speed != 0)
                        speed = patternScan->speeds[nextSpeed].speed;
                    ++nextSpeed;
                }
                while (nextBpm < patternScan->bpms.size() && patternScan->bpms[nextBpm].row <= row) {
                    if (patternScan->bpms[nextBpm].row > 0) bpm = patternScan->bpms[nextBpm].bpm;
                    ++nextBpm;
                }
                if (nextSpeed < patternScan->speeds.size()) end = std::min(end, patternScan->speeds[nextSpeed].row);
                if (nextBpm < patternScan->bpms.size()) end = std::min(end, patternScan->bpms[nextBpm].row);
            }
            if (speed != *position.playerSpeed) kinds.measure(speedKind, end - row);
            if (bpm != scan.header.defaultBpm) kinds.measure(Difference::BpmEffect, end - row);
            row = end;
        }
    }
}

// The song-course effects the tracker follows, and the delays. The course is
// measured by the rows one walk plays and the other does not: the rows the
// tracker plays again (a loop, a jump back) and those it never plays (a
// break, a jump forward), the latter, for the positions it never reaches,
// named apart; where F00 stops the song, all it leaves unplayed is F00's.
void courseKinds(const KindSources& from, KindGathering& kinds, GivenMarks& given) {
    const TrackerSong& tracker = from.tracker;
    for (const CourseEvent& event : tracker.events) {
        const Mark mark = courseMark(event);
        const Difference kind =
            event.effect == Course::PatternDelay ? Difference::PatternDelay : Difference::SongCourse;
        kinds.add(kind, Spot{event.pattern, event.position, mark});
        if (event.pattern < kPatternTableSize && from.blockIndex[event.pattern] != kNoBlock)
            given.add(from.blockIndex[event.pattern], mark);
    }
    kinds.measure(Difference::PatternDelay, tracker.delayedRows);
    std::uint64_t unplayed = 0;
    std::uint64_t again = 0;
    std::uint64_t notReached = 0;
    for (std::uint32_t position = 0; position + 1 < tracker.firstRowOf.size(); ++position) {
        const auto rows =
            std::span(tracker.plays)
                .subspan(tracker.firstRowOf[position], tracker.firstRowOf[position + 1] - tracker.firstRowOf[position]);
        const bool reached = std::any_of(rows.begin(), rows.end(), [](std::uint8_t plays) { return plays != 0; });
        if (!reached && !tracker.stoppedAt) {
            const std::uint8_t pattern = from.scan.orders[position];
            kinds.add(Difference::PositionNotReached,
                      Spot{pattern, position, Mark{0, 0, Difference::PositionNotReached}});
            notReached += rows.size();
            continue;
        }
        for (const std::uint8_t plays : rows) {
            if (plays == 0) ++unplayed;
            if (plays > 1) again += plays - 1u;
        }
    }
    kinds.measure(Difference::PositionNotReached, notReached);
    if (tracker.stoppedAt) {
        kinds.measure(Difference::StopEffect, unplayed);
        kinds.measure(Difference::SongCourse, again);
    } else {
        kinds.measure(Difference::SongCourse, unplayed + again);
    }
}

bool playsSomething(const std::vector<BlockFacts>& blocks) {
    return std::any_of(blocks.begin(), blocks.end(), [](const BlockFacts& block) {
        return block.played && (!block.tone1.empty() || !block.tone2.empty() || !block.drums.empty());
    });
}

}  // namespace

std::vector<KindFacts> gatherKinds(const KindSources& sources, std::vector<BlockFacts>& blocks) {
    KindGathering kinds;
    entryKinds(sources, kinds, blocks);
    noInstrumentKinds(sources, kinds, blocks);
    GivenMarks given{blocks, {}};
    given.givenFrom.reserve(blocks.size());
    for (const BlockFacts& block : blocks) given.givenFrom.push_back(block.marks.size());
    toneCutKinds(sources, kinds, given);
    storedOrderSpeedKinds(sources, kinds, given);
    speedZeroKinds(sources, kinds, given);
    speedMeasures(sources, kinds);
    courseKinds(sources, kinds, given);
    for (BlockFacts& block : blocks)
        std::stable_sort(block.marks.begin(), block.marks.end(),
                         [](const Mark& a, const Mark& b) { return a.row < b.row; });
    return kinds.ranked();
}

std::vector<std::uint32_t> positionsNotReached(const TrackerSong& tracker) {
    std::vector<std::uint32_t> positions;
    if (tracker.stoppedAt) return positions;
    for (std::uint32_t position = 0; position + 1 < tracker.firstRowOf.size(); ++position) {
        const auto first = tracker.plays.begin() + static_cast<std::ptrdiff_t>(tracker.firstRowOf[position]);
        const auto last = tracker.plays.begin() + static_cast<std::ptrdiff_t>(tracker.firstRowOf[position + 1]);
        if (std::all_of(first, last, [](std::uint8_t plays) { return plays == 0; })) positions.push_back(position);
    }
    return positions;
}

Verdict verdictOf(const std::vector<BlockFacts>& blocks, const std::vector<KindFacts>& kinds) {
    if (!playsSomething(blocks)) return Verdict::PlaysNothing;
    if (std::any_of(kinds.begin(), kinds.end(), [](const KindFacts& kind) { return kind.measure > 0; }))
        return Verdict::WithDifferences;
    return Verdict::AsWritten;
}

}  // namespace modbake::report
