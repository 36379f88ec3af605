// What a tracker plays that the player leaves out or plays differently, and
// what the tracker's walk through the song needs of each pattern, found by
// reading each stored pattern's entries as the conversion is given them.
// The scan is the one place that reads the entries; everything after it
// works from these summaries.
//
// A pattern is kept only as a small summary: its speed, BPM and song-course
// effects, the marks of its differences and the instruments its channels end
// on. Nothing is kept per empty entry, and once a pattern's data are used up
// its remaining rows, all empty, are not read at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "report/kinds.h"
#include "song/player.h"
#include "xm/effects.h"
#include "xm/module_reader.h"

namespace modbake::report {

struct DifferenceTally {
    std::uint64_t count = 0;
    std::vector<Place> first;  // at most kPlacesShown, in reading order
};

// A row's speed effect (F00 to F1F); the last one of the row in reading
// order, as a tracker takes them channel by channel.
struct RowSpeed {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;
    std::uint8_t speed = 0;  // ticks per row; 0 is F00

    bool operator==(const RowSpeed&) const = default;
};

// A row's BPM effect (F20 to FFF), the last one of the row.
struct RowBpm {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;
    std::uint8_t bpm = 0;

    bool operator==(const RowBpm&) const = default;
};

// The effects that change the course of the song in a tracker.
enum class Course : std::uint8_t {
    PositionJump,  // Bxx: to position xx, row 0
    PatternBreak,  // Dxx: to the next position, row xx (decimal digits; above 63, row 0)
    PatternLoop,   // E60 sets the loop's start on its channel; E6x, x > 0, plays from there x more times
    PatternDelay,  // EEx: the row plays x + 1 times
};

struct CourseEntry {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;
    Course effect = Course::PositionJump;
    std::uint8_t parameter = 0;  // as stored: Bxx's xx, Dxx's xx, E6x's and EEx's x

    bool operator==(const CourseEntry&) const = default;
};

// Two speeds alternating on consecutive rows, each row with its own speed
// effect, for kSwingRows rows or more.
inline constexpr std::uint32_t kSwingRows = 4;
struct Swing {
    std::uint32_t firstRow = 0;
    std::uint32_t rows = 0;
    std::uint8_t firstSpeed = 0;   // the speed of firstRow
    std::uint8_t secondSpeed = 0;  // the speed of the row after it

    bool operator==(const Swing&) const = default;
};

// The instrument a channel names last in a pattern; only channels that name
// one are listed, by channel.
struct ChannelInstrument {
    std::uint32_t channel = 0;
    std::uint8_t instrument = 0;

    bool operator==(const ChannelInstrument&) const = default;
};

// One stored pattern's summary.
struct RowDrum {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;  // module channel, from 0
};

// The marks of one kind in a pattern: how many, on how many rows, and, for
// the notes' kinds, the rows they sound differently (see Mark::rows).
struct KindTally {
    Difference kind = Difference::OtherEffect;
    std::uint32_t count = 0;
    std::uint32_t rowsWith = 0;
    std::uint64_t rowsSounding = 0;
};

// The marks of one kind on one channel of a pattern.
struct KindOnChannel {
    Difference kind = Difference::OtherEffect;
    std::uint32_t channel = 0;
    std::uint32_t count = 0;
};

// The other effects of a pattern, by their index in an EffectTally: types 0
// to 35, then the extended commands, then those of no known type.
struct EffectCount {
    std::uint8_t effect = 0;
    std::uint32_t count = 0;
};

// A pattern keeps its first kMarksKept marks of each kind whole, in reading
// order, and past them one a row of each kind (its `alike` counting the rest
// of the row): enough to name the first places, draw every row that
// differs, and stay in proportion to the module.
inline constexpr std::uint32_t kMarksKept = 64;

struct PatternScan {
    std::uint16_t rowCount = 0;
    std::optional<std::uint8_t> firstRowSpeed;  // the last speed effect of row 0, in reading order
    std::optional<std::uint8_t> lastSpeed;      // the last one of the pattern
    bool speedAfterFirstRow = false;            // a speed effect in a row after row 0
    std::vector<RowSpeed> speeds;               // one per row with a speed effect, by row
    std::vector<RowBpm> bpms;                   // one per row with a BPM effect, by row
    std::vector<CourseEntry> course;            // every Bxx, Dxx and E6x, and a row's last EEx, in reading order
    std::vector<Swing> swings;                  // by row
    // Per tone channel: the first row with a note or a key off there (the
    // row count where none): a tone from the pattern before it is cut until
    // then, and replaced at row 0.
    std::array<std::uint32_t, kToneChannels> firstStrike{};
    std::vector<ChannelInstrument> lastInstruments;
    // Per row with a drum, by row: the module channel the row's drum comes
    // from (the last channel with a drum key).
    std::vector<RowDrum> drums;
    std::vector<KindTally> tallies;        // by kind, only kinds with marks
    std::vector<KindOnChannel> byChannel;  // by kind and channel, only those with marks
    std::vector<EffectCount> effects;      // the other effects, by index, only those there
    std::uint32_t ignoredVolumes = 0;      // volume column entries 01-0F and 51-5F, which FT2 ignores too
    std::vector<Mark> marks;  // the entry marks kept (see kMarksKept) by row, in reading order; a row's speed mark last
};

// Effects by type, each kept apart: 0 to 35 (0-9, then A-Z), and the
// extended effects E0x to EFx by their first digit. Speed and BPM (F) and the
// song-course effects (B, D, E6x, EEx) are not counted here.
inline constexpr std::size_t kEffectTypes = effect::kTypes;
inline constexpr std::size_t kExtendedEffects = effect::kExtendedCommands;
struct EffectTally {
    std::array<std::uint64_t, kEffectTypes> byType{};  // byType[14] counts none: E is in extended
    std::array<std::uint64_t, kExtendedEffects> extended{};
    std::uint64_t unknown = 0;  // effect types past 35
};

// Counts one effect of the effect column in its tally.
inline void countEffect(EffectTally& effects, std::uint8_t type, std::uint8_t parameter) {
    if (type >= kEffectTypes)
        ++effects.unknown;
    else if (type == effect::kExtended)
        ++effects.extended[effect::commandOf(parameter)];
    else
        ++effects.byType[type];
}

inline constexpr std::size_t kUnknownEffect = kEffectTypes + kExtendedEffects;

// The index of an effect in a pattern's EffectCount, and its count added to
// a tally.
inline std::size_t effectIndex(std::uint8_t type, std::uint8_t parameter) {
    if (type >= kEffectTypes) return kUnknownEffect;
    if (type == effect::kExtended) return kEffectTypes + effect::commandOf(parameter);
    return type;
}
inline void addEffects(EffectTally& effects, const EffectCount& count) {
    if (count.effect == kUnknownEffect)
        effects.unknown += count.count;
    else if (count.effect >= kEffectTypes)
        effects.extended[count.effect - kEffectTypes] += count.count;
    else
        effects.byType[count.effect] += count.count;
}

struct ModuleScan {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;
    std::vector<PatternScan> patterns;                            // by stored index
    std::array<DifferenceTally, kDifferenceKinds> differences{};  // the entry kinds, over all stored patterns
    EffectTally effects;
};

// Given to the conversion as the sink that reads alongside it.
class EntryScan final : public PatternSink {
public:
    void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) override;
    void takePattern(std::uint32_t index, const StoredPattern& pattern) override;

    [[nodiscard]] const ModuleScan& scan() const { return scan_; }

private:
    // The pattern being read: its summary, its stored index, each tone
    // channel's tone as the player has it, which every pattern starts
    // without, and the row of each tone channel's last note or key off.
    struct Reading {
        PatternScan& pattern;
        std::uint32_t index = 0;
        std::array<std::uint8_t, kToneChannels> tones{};
        std::array<std::optional<std::uint32_t>, kToneChannels> struck{};
    };
    // A row's speed and BPM effects, the last of each in reading order.
    struct RowTempo {
        std::optional<RowSpeed> speed;
        Mark speedAt;  // the entry of the speed effect
        std::optional<RowBpm> bpm;
        std::optional<std::size_t> delay;  // where the row's pattern delay is in the pattern's course
    };

    struct RowRead {
        std::uint32_t entries = 0;  // as many as the row's data hold
        std::uint8_t drum = 0;      // the row's drum, 0 for none
    };

    RowRead readRow(EntryReader& entries, std::uint32_t row, PatternScan& pattern);
    void scanEntry(Reading& reading, const Mark& at, const PatternEntry& entry, std::uint8_t rowDrum, RowTempo& tempo);
    void markNote(Reading& reading, const Mark& at, const PatternEntry& entry, std::uint8_t rowDrum);
    [[nodiscard]] std::uint8_t freeToneChannels(const Reading& reading) const;
    void scanEffects(Reading& reading, const Mark& at, const PatternEntry& entry, RowTempo& tempo);
    void takeRowSpeed(Reading& reading, std::uint32_t row, RowTempo& tempo);
    void endPattern(PatternScan& pattern);
    void strike(PatternScan& pattern, std::uint32_t channel, std::uint32_t row);
    void mark(Reading& reading, const Mark& at, Difference kind);
    void countEffect(const PatternEntry& entry);

    ModuleScan scan_;
    // A row's entries, and below the instrument each channel named last in
    // the pattern being read: both as long as the most channels a row's data
    // have held, never the declared count. Then the channels that named an
    // instrument, so that only those are reset.
    std::vector<PatternEntry> row_;
    std::vector<std::uint8_t> instruments_;
    std::vector<std::uint32_t> named_;
    // Per channel, the marks of the notes' kinds waiting for the channel's
    // next note or key off, which ends how long they sound: their kind, row
    // and the mark kept for them, if any.
    struct Waiting {
        Difference kind;
        std::uint32_t row;
        std::uint32_t kept;
    };
    std::vector<std::vector<Waiting>> waiting_;
    // The pattern being read's tallies, each kind's marks kept and the row
    // and index of its last kept mark, its counts per channel (with the
    // channels that have any), and its effects by index.
    std::array<KindTally, kDifferenceKinds> tallies_{};
    std::array<std::uint32_t, kDifferenceKinds> kept_{};
    std::array<std::uint32_t, kDifferenceKinds> lastKeptRow_{};
    std::array<std::uint32_t, kDifferenceKinds> lastKept_{};
    std::vector<std::array<std::uint32_t, kDifferenceKinds>> channelCounts_;
    std::vector<std::uint8_t> channelCounted_;  // 1 for a channel in countedChannels_
    std::vector<std::uint32_t> countedChannels_;
    std::array<std::uint32_t, kEffectTypes + kExtendedEffects + 1> effectCounts_{};
    // The last row of the pattern being read with a mark of each kind.
    std::array<std::uint32_t, kDifferenceKinds> lastRowWith_{};
};

}  // namespace modbake::report
