#include "report/differences.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>

#include "song/player.h"
#include "xm/layout.h"

namespace modbake::report {
namespace {

// Gathers each kind's places, counts and the rows of the song it touches.
class KindGathering {
public:
    void add(Difference kind, const Spot& spot) {
        count(kind, spot.mark.channel);
        place(kind, spot);
    }
    // A place counted, and one of the first places named, apart: notes
    // without an instrument are counted in the patterns and named where the
    // tracker plays them.
    // A kind of a whole row, such as a pattern's speed, has no channel.
    void count(Difference kind, std::optional<std::uint32_t> channel) {
        Gathered& gathered = kinds_[static_cast<std::size_t>(kind)];
        ++gathered.facts.count;
        if (channel) ++gathered.byChannel[*channel];
    }
    void place(Difference kind, const Spot& spot) {
        if (wantsPlaces(kind)) kinds_[static_cast<std::size_t>(kind)].facts.first.push_back(spot);
    }
    [[nodiscard]] bool wantsPlaces(Difference kind) const {
        return kinds_[static_cast<std::size_t>(kind)].facts.first.size() < kPlacesShown;
    }
    void touch(Difference kind, std::uint64_t rows) {
        kinds_[static_cast<std::size_t>(kind)].facts.rowsTouched += rows;
    }

    std::vector<KindFacts> ranked() {
        std::vector<KindFacts> kinds;
        for (std::size_t k = 0; k < kDifferenceKinds; ++k) {
            Gathered& gathered = kinds_[k];
            if (gathered.facts.count == 0) continue;
            gathered.facts.kind = static_cast<Difference>(k);
            for (const auto& [channel, count] : gathered.byChannel)
                gathered.facts.byChannel.push_back({channel, count});
            kinds.push_back(std::move(gathered.facts));
        }
        std::stable_sort(kinds.begin(), kinds.end(), [](const KindFacts& a, const KindFacts& b) {
            if (a.rowsTouched != b.rowsTouched) return a.rowsTouched > b.rowsTouched;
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

// The kinds found in the entries of the patterns the order list plays, each
// pattern once, in reading order, named at the first position that plays
// it; the rows they touch, at every position. Notes without an instrument
// are the walk's (below). Each stored block takes its pattern's marks but
// those, the unplayed too, for the page.
void entryKinds(const KindSources& from, KindGathering& kinds, std::vector<BlockFacts>& blocks) {
    const ModuleScan& scan = from.scan;
    std::vector<std::uint32_t> unchanged(scan.patterns.size(), 0);  // speed marks that change nothing
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        BlockFacts& block = blocks[pattern];
        for (const Mark& mark : scan.patterns[pattern].marks) {
            if (mark.kind == Difference::NoInstrument) continue;
            if (setsTheSpeedPlaying(mark, scan.patterns[pattern], block, from.speeds)) {
                ++unchanged[pattern];
                continue;
            }
            block.marks.push_back(mark);
            if (block.played) kinds.add(mark.kind, Spot{pattern, block.firstPosition, mark});
        }
    }
    for (const std::uint8_t pattern : from.song.orders) {
        if (pattern >= scan.patterns.size()) continue;
        for (std::size_t k = 0; k < kDifferenceKinds; ++k) {
            std::uint64_t rows = scan.patterns[pattern].rowsWith[k];
            if (static_cast<Difference>(k) == Difference::SpeedInPattern) rows -= unchanged[pattern];
            kinds.touch(static_cast<Difference>(k), rows);
        }
    }
}

// Notes without an instrument, with the instrument FT2 plays them with: the
// channel's last one in the order the tracker plays the positions. A stored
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
        // A pattern's marks are read at its first visit, for its block, and
        // at later ones only while places are still named.
        const bool firstVisit = !resolved[pattern];
        // Each pattern the walk plays counts once, at its first visit.
        if (firstVisit) {
            for (const Mark& mark : patternScan.marks) {
                if (mark.kind != Difference::NoInstrument) continue;
                Spot spot{pattern, position, mark};
                if (spot.mark.instrument == 0) spot.mark.instrument = instruments[mark.channel];
                kinds.add(Difference::NoInstrument, spot);
                blocks[pattern].marks.push_back(spot.mark);
            }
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
// position, then the restart position.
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
            if (lastTones[channel] == 0 || (toScan != nullptr && toScan->firstRowStrikes[channel])) continue;
            const Mark mark{0, channel, Difference::ToneCutAtPatternStart, noteOfTone(lastTones[channel])};
            kinds.add(Difference::ToneCutAtPatternStart, Spot{toPattern, nextPosition, mark});
            kinds.touch(Difference::ToneCutAtPatternStart, 1);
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
        if (block == kNoBlock) continue;
        kinds.touch(Difference::SpeedFromStoredOrder, given.blocks[static_cast<std::size_t>(block)].rowCount);
        given.add(block, mark);
    }
}

// The song-course effects the tracker follows: they touch the rows they skip
// or repeat, as many as the two songs' lengths differ by, and at least their
// own.
void courseKinds(const KindSources& from, KindGathering& kinds, GivenMarks& given) {
    const TrackerSong& tracker = from.tracker;
    for (const CourseEvent& event : tracker.events) {
        const Mark mark = courseMark(event);
        kinds.add(Difference::SongCourse, Spot{event.pattern, event.position, mark});
        if (event.pattern < kPatternTableSize && from.blockIndex[event.pattern] != kNoBlock)
            given.add(from.blockIndex[event.pattern], mark);
    }
    if (!tracker.events.empty()) {
        const std::uint64_t playerRows = from.player.rows;
        const std::uint64_t apart = tracker.rows > playerRows ? tracker.rows - playerRows : playerRows - tracker.rows;
        kinds.touch(Difference::SongCourse, std::max<std::uint64_t>(apart, tracker.events.size()));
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
    courseKinds(sources, kinds, given);
    for (BlockFacts& block : blocks)
        std::stable_sort(block.marks.begin(), block.marks.end(),
                         [](const Mark& a, const Mark& b) { return a.row < b.row; });
    return kinds.ranked();
}

Verdict verdictOf(const std::vector<BlockFacts>& blocks, const std::vector<KindFacts>& kinds) {
    if (!playsSomething(blocks)) return Verdict::PlaysNothing;
    if (std::any_of(kinds.begin(), kinds.end(), [](const KindFacts& kind) { return kind.rowsTouched > 0; }))
        return Verdict::WithDifferences;
    return Verdict::AsWritten;
}

}  // namespace modbake::report
