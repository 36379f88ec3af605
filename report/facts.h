// The facts the report gives, in both of its forms, gathered from the song
// the conversion made and the scan that read alongside it: the song as FT2
// plays it, the song as the player plays it, the differences and the
// verdict, the speed and BPM, the size and what could be saved, and
// modbake's warnings.
//
// Facts are numbers and names, never sentences (those are the wording's),
// and they hold what they need: nothing points into the scan or the song,
// which may go once the facts are gathered. Channels are module channels
// counted from 0 here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/differences.h"
#include "report/kinds.h"
#include "report/player_song.h"
#include "report/scan.h"
#include "report/tracker_song.h"
#include "song/song.h"
#include "xm/module_reader.h"

namespace modbake::report {

struct WarningGroup {
    WarningKind kind = WarningKind::NoteOutOfRange;
    std::uint64_t count = 0;
    std::vector<Warning> first;  // at most kPlacesShown
};

// A BPM the tracker sets: the header's, or an effect's at its place and the
// first position the walk plays it at.
struct BpmSetting {
    std::optional<Place> place;  // none for the header's
    std::optional<std::uint32_t> position;
    std::uint32_t bpm = 0;

    bool operator==(const BpmSetting&) const = default;
};

struct Facts {
    std::string source;  // what the module was read from, for the title
    ModuleHeader header;
    std::string moduleName;  // printable, trimmed
    std::string trackerName;
    std::vector<std::uint8_t> orders;  // the pattern number of each order position
    std::uint32_t loopPosition = 0;    // the restart position the song goes back to
    std::uint32_t storedPatterns = 0;  // patterns the module stores
    EffectTally effects;               // the other effects of the patterns the order list plays, by name
    std::uint64_t ignoredVolumes = 0;  // their volume column entries that FT2 ignores too (01-0F, 51-5F)

    Verdict verdict = Verdict::AsWritten;

    TrackerSong tracker;
    PlayerSong player;
    // The header's first, then each other BPM once, where the walk first
    // plays it.
    std::vector<BpmSetting> bpms;

    std::vector<KindFacts> kinds;                    // only kinds with places, ranked (see gatherKinds)
    std::vector<std::uint32_t> positionsNotReached;  // positions the player plays and the tracker never reaches
    std::vector<WarningGroup> warnings;              // in the order of their first warning
    std::uint64_t orderBytes = 0;
    std::vector<BlockFacts> blocks;  // in the order of the song source
    BlockIndex blockIndex{};         // where each pattern number's block is among them
    std::uint64_t totalBytes = 0;
    std::uint64_t savableBytes = 0;     // every savable block counted once
    std::uint64_t songSourceBytes = 0;  // the song source as modbake writes it, each line end one byte
    std::vector<PositionSpeed> speeds;  // one per order position

    // The block of a pattern number, or none.
    const BlockFacts* blockOf(std::uint32_t pattern) const;
    // Whether the module stores the pattern.
    bool isStored(std::uint32_t pattern) const { return pattern < storedPatterns; }
    // The position the player goes on at after `position`.
    std::uint32_t positionAfter(std::uint32_t position) const {
        return modbake::positionAfter(position, orders.size(), loopPosition);
    }
};

// The header's text fields, as they can be shown anywhere: printable ASCII,
// each other byte as '?', a NUL as a blank, trailing blanks dropped.
std::string printableName(std::span<const std::uint8_t> field);

// The facts of a converted song.
Facts gatherFacts(std::string source, const ModuleScan& scan, const Song& song);

}  // namespace modbake::report
