/*
 * Turns a scanned module and its converted song into one self-contained set of facts, most of them
 * worked out by helpers declared elsewhere. The pattern blocks come first, because the index, the
 * speeds, the effects and the player's song are all derived from them. The tracker's walk follows
 * and supplies the order in which BPMs are listed. The kinds of difference come near the end,
 * since they draw on all of these and write their marks back into the blocks.
 */
#include "report/facts.h"

#include <algorithm>

#include "song/assembled_size.h"
#include "song/song_writer.h"

namespace modbake::report {
namespace {

constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

std::vector<WarningGroup> groupWarnings(const std::vector<Warning>& warnings) {
    std::vector<WarningGroup> groups;
    for (const Warning& warning : warnings) {
        // A linear search keeps the groups in the order their kinds first appear.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const WarningGroup& known) { return known.kind == warning.kind; });
        if (group == groups.end()) group = groups.insert(groups.end(), WarningGroup{warning.kind, 0, {}});
        ++group->count;
        // The count above goes on past this limit, so it can exceed the number of places kept.
        if (group->first.size() < kPlacesShown) group->first.push_back(warning);
    }
    return groups;
}

// The BPMs of the patterns the walk plays, each pattern at its first visit.
std::vector<BpmSetting> bpmSettings(const ModuleScan& scan, const TrackerSong& tracker) {
    std::vector<BpmSetting> bpms;
    // Listed first, so an effect that sets the header's own BPM adds nothing: a header of 125
    // followed by effects 140, 125, 140 gives 125, 140.
    bpms.push_back({std::nullopt, std::nullopt, scan.header.defaultBpm});
    std::vector<bool> visited(scan.patterns.size(), false);
    for (const std::uint32_t position : tracker.entered) {
        const std::uint8_t pattern = scan.orders[position];
        // The range test must come first: an order may name a pattern that is not stored, which
        // has no entry in `visited`.
        if (pattern >= scan.patterns.size() || visited[pattern]) continue;
        visited[pattern] = true;
        for (const RowBpm& bpm : scan.patterns[pattern].bpms) {
            const bool named = std::any_of(bpms.begin(), bpms.end(),
                                           [&](const BpmSetting& setting) { return setting.bpm == bpm.bpm; });
            if (!named) bpms.push_back({Place{pattern, bpm.row, bpm.channel}, position, bpm.bpm});
        }
    }
    return bpms;
}

// The other effects, by name, of the patterns the order list plays.
EffectTally playedEffects(const ModuleScan& scan, const std::vector<BlockFacts>& blocks) {
    EffectTally effects;
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        // Relies on each stored pattern's block lying at the pattern's own index.
        if (!blocks[pattern].played) continue;
        for (const EffectCount& count : scan.patterns[pattern].effects) addEffects(effects, count);
    }
    return effects;
}

}  // namespace

const BlockFacts* Facts::blockOf(std::uint32_t pattern) const {
    if (pattern < kPatternTableSize) {
        const std::int32_t k = blockIndex[pattern];
        return k != kNoBlock ? &blocks[static_cast<std::size_t>(k)] : nullptr;
    }
    // Past what an order entry can name only stored patterns have blocks,
    // each at its own index.
    return pattern < blocks.size() && blocks[pattern].index == pattern ? &blocks[pattern] : nullptr;
}

std::string printableName(std::span<const std::uint8_t> field) {
    std::string name;
    for (const std::uint8_t byte : field) {
        // Bytes from 0x80 up fall outside the printable range whether char is signed or not, so
        // they become '?'.
        const char c = static_cast<char>(byte);
        if (byte == 0)
            name += ' ';
        else
            name += c >= kFirstPrintable && c <= kLastPrintable ? c : '?';
    }
    // For an all-blank name the search gives npos, and adding 1 wraps to 0, so everything is
    // erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

Facts gatherFacts(std::string source, const ModuleScan& scan, const Song& song) {
    Facts facts;
    facts.source = std::move(source);
    facts.header = scan.header;
    facts.moduleName = printableName(scan.header.moduleName);
    facts.trackerName = printableName(scan.header.trackerName);
    facts.orders = song.orders;
    facts.loopPosition = song.loopPosition;
    facts.storedPatterns = static_cast<std::uint32_t>(scan.patterns.size());
    facts.warnings = groupWarnings(song.warnings);
    facts.songSourceBytes = songSourceSize(song);

    facts.blocks = playerBlocks(scan, song);
    facts.blockIndex = indexBlocks(facts.blocks);
    facts.orderBytes = orderListBytes(song.orders.size());
    facts.totalBytes = facts.orderBytes;
    for (const BlockFacts& block : facts.blocks) {
        // Savable bytes stay in the total: two 130-byte blocks, one savable, add 260 here and 130
        // below.
        facts.totalBytes += block.bytes;
        if (block.savable) facts.savableBytes += block.bytes;
    }
    facts.speeds = positionSpeeds(scan, facts.blocks, facts.blockIndex);
    addSpeedChanges(scan, facts.speeds, facts.blocks);
    facts.effects = playedEffects(scan, facts.blocks);
    facts.player = playerSong(song, facts.blocks, facts.blockIndex);
    facts.tracker = walkTrackerSong(scan, song.loopPosition);
    facts.bpms = bpmSettings(scan, facts.tracker);

    // Holds references into `facts`, so these members must be filled before this point.
    const KindSources sources{scan, song, facts.blockIndex, facts.speeds, facts.tracker, facts.player};
    facts.kinds = gatherKinds(sources, facts.blocks);
    // Must follow gatherKinds, whose result it reads.
    facts.verdict = verdictOf(facts.blocks, facts.kinds);
    facts.positionsNotReached = positionsNotReached(facts.tracker);
    return facts;
}

}  // namespace modbake::report
