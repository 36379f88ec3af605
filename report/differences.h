// What differs between the tracker's song and the player's: each kind with
// its places, how much of the song it touches, the ranking of the kinds and
// the verdict.
#pragma once

#include <cstdint>
#include <vector>

#include "report/kinds.h"
#include "report/player_song.h"
#include "report/scan.h"
#include "report/tracker_song.h"
#include "song/song.h"

namespace modbake::report {

struct ChannelCount {
    std::uint32_t channel = 0;  // module channel, from 0
    std::uint64_t count = 0;

    bool operator==(const ChannelCount&) const = default;
};

// One kind of difference with its places and how much of the song it
// touches.
struct KindFacts {
    Difference kind = Difference::OtherEffect;
    KindGroup group = KindGroup::Timbre;
    std::uint64_t count = 0;  // its places in the patterns played, each pattern once (the walk's kinds: in the walk)
    // How much of one pass through the song it touches, in rows, by its
    // group's measure (see KindGroup). What the kinds are ranked by, within
    // their group.
    std::uint64_t measure = 0;
    std::vector<Spot> first;              // at most kPlacesShown, in reading or walking order
    std::vector<ChannelCount> byChannel;  // by channel; only channels with places; none for a pattern's speed

    bool operator==(const KindFacts&) const = default;
};

// What the kinds are found in.
struct KindSources {
    const ModuleScan& scan;
    const Song& song;
    const BlockIndex& blockIndex;
    const std::vector<PositionSpeed>& speeds;
    const TrackerSong& tracker;
    const PlayerSong& player;
};

// Every kind with places, ranked: by group, then the largest measure, then
// the most places.
// Each block gets the marks of its pattern, by row.
std::vector<KindFacts> gatherKinds(const KindSources& sources, std::vector<BlockFacts>& blocks);

// The order positions the player plays and the tracker's walk never
// reaches (none where F00 stops the walk: F00 is said instead).
std::vector<std::uint32_t> positionsNotReached(const TrackerSong& tracker);

enum class Verdict {
    AsWritten,        // no kind of difference touches the song as played
    WithDifferences,  // the kinds list them, the worst first
    PlaysNothing,     // the played blocks hold no tone and no drum
};
Verdict verdictOf(const std::vector<BlockFacts>& blocks, const std::vector<KindFacts>& kinds);

}  // namespace modbake::report
