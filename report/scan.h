// What a tracker plays that the player leaves out or plays differently, and
// what the tracker's walk through the song needs of each pattern, found by
// reading each stored pattern's entries as the conversion is given them.
//
// A pattern is kept only as a small summary: its speed, BPM and song-course
// effects, the marks of its differences and the instruments its channels end
// on. Nothing is kept per empty entry, and once a pattern's data are used up
// its remaining rows, all empty, are not read at all.
//
// Channels here are module channels counted from 0, as the conversion counts
// them; the report shows them counted from 1, as trackers do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "song/player.h"
#include "xm/module_reader.h"

namespace modbake::report {

// The kinds of difference between what a tracker plays and what the player
// plays, in the order the report lists them when they touch the song alike.
// Those up to BpmEffect are entries the player leaves out; the rest are heard
// differently. Every kind but the last three is found in a pattern's entries
// alone; ToneCutAtPatternStart, SpeedFromStoredOrder and SongCourse need the
// order list, and NoInstrument's instrument the play order.
enum class LeftOut : std::uint8_t {
    ToneOffToneChannels,    // an instrument 1 note on module channel 2 or up
    OtherInstrument,        // a note of an instrument other than 1 and 2
    OffDrumKeys,            // an instrument 2 note that is not one of the seven drum keys
    DrumReplaced,           // a drum that a later channel's other drum replaces in its row
    NoteOutOfRange,         // an instrument 1 note on module channel 0 or 1 outside B-1 to A-5
    KeyOffOffToneChannels,  // a key off on module channel 2 or up
    VolumeColumn,           // anything in the volume column
    OtherEffect,            // any effect but speed, BPM and the song-course effects (see EffectTally)
    BpmEffect,              // F20 and above, which set the BPM
    NoInstrument,           // a note without an instrument: a tracker plays it with the channel's last one
    RepeatedNote,           // the same tone struck again on module channel 0 or 1 with no key off between
    DrumOnToneChannel,      // a drum on module channel 0 or 1 while a tone sounds there: the tone goes on
    SpeedInPattern,         // a speed effect after row 0 that changes the speed: the player has one a pattern
    StopEffect,             // F00: FT2 stops the song; the player gets speed 0
    ToneCutAtPatternStart,  // a tone sounding at a pattern's end, cut at the next pattern's row 0
    SpeedFromStoredOrder,   // a pattern whose speed the player takes from the pattern stored before it
    SongCourse,             // Bxx, Dxx, E6x or EEx that the tracker follows and the player does not
};
inline constexpr std::size_t kLeftOutKinds = 17;

// The kinds the page marks in its effects lane: the volume column, the
// effects and what the speed and the song's course do; the rest are notes.
bool isEffectKind(LeftOut kind);
// The first places of each kind the report names.
inline constexpr std::size_t kPlacesShown = 8;

struct Place {
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;  // module channel, from 0

    bool operator==(const Place&) const = default;
};

// One entry (or row) of a pattern where the tracker and the player differ,
// with what the page shows of it in a tooltip.
struct Mark {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;  // module channel, from 0; 0 for a mark of a whole row
    LeftOut kind = LeftOut::OtherEffect;
    std::uint8_t note = 0;  // the entry's note: 1 (C-0) to 96 (B-7), 97 key off, 0 none
    // The entry's instrument. For NoInstrument, the instrument a tracker plays
    // the note with when an earlier row of the same pattern names one on its
    // channel, else 0 until the play order decides (see Facts::noInstrument).
    std::uint8_t instrument = 0;
    std::uint8_t effectType = 0;  // the entry's effect, as stored (0 to 35: 0-9, then A-Z)
    std::uint8_t effectParameter = 0;

    bool operator==(const Mark&) const = default;
};

struct LeftOutTally {
    std::uint64_t count = 0;
    std::vector<Place> first;  // at most kPlacesShown, in reading order
};

// What a row of a pattern left out, as the page marks it: notes (the kinds up
// to key offs) and effects (the volume column and the effects).
inline constexpr std::uint8_t kNotesLeftOut = 0x01;
inline constexpr std::uint8_t kEffectsLeftOut = 0x02;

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

struct PatternScan {
    std::uint16_t rowCount = 0;
    std::optional<std::uint8_t> firstRowSpeed;  // the last speed effect of row 0, in reading order
    std::optional<std::uint8_t> lastSpeed;      // the last one of the pattern
    bool speedAfterFirstRow = false;            // a speed effect in a row after row 0
    std::vector<RowSpeed> speeds;               // one per row with a speed effect, by row
    std::vector<RowBpm> bpms;                   // one per row with a BPM effect, by row
    std::vector<CourseEntry> course;            // every Bxx, Dxx, E6x and EEx, in reading order
    std::vector<Swing> swings;                  // by row
    // Per tone channel: row 0 has a note or a key off there, so that a tone
    // from the pattern before it is replaced rather than cut.
    std::array<bool, kToneChannels> firstRowStrikes{};
    std::vector<ChannelInstrument> lastInstruments;
    // Per row with a drum, by row: the module channel the row's drum comes
    // from (the last channel with a drum key).
    std::vector<RowDrum> drums;
    std::array<std::uint32_t, kLeftOutKinds> leftOut{};   // marks of each kind
    std::array<std::uint32_t, kLeftOutKinds> rowsWith{};  // rows with at least one mark of each kind
    std::vector<Mark> marks;                // the entry marks by row, in reading order; a row's speed mark last
    std::vector<std::uint8_t> rowsLeftOut;  // per row: kNotesLeftOut | kEffectsLeftOut
};

// Effects by type, each kept apart: 0 to 35 (0-9, then A-Z), and the
// extended effects E0x to EFx by their first digit. Speed and BPM (F) and the
// song-course effects (B, D, E6x, EEx) are not counted here.
inline constexpr std::size_t kEffectTypes = 36;
inline constexpr std::size_t kExtendedEffects = 16;
struct EffectTally {
    std::array<std::uint64_t, kEffectTypes> byType{};  // byType[14] counts none: E is in extended
    std::array<std::uint64_t, kExtendedEffects> extended{};
    std::uint64_t unknown = 0;  // effect types past 35
};

struct ModuleScan {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;
    std::vector<PatternScan> patterns;                  // by stored index
    std::array<LeftOutTally, kLeftOutKinds> leftOut{};  // the entry kinds, over all stored patterns
    EffectTally effects;
};

// Given to the conversion as the sink that reads alongside it.
class EntryScan final : public PatternSink {
public:
    void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) override;
    void takePattern(std::uint32_t index, const StoredPattern& pattern) override;

    [[nodiscard]] const ModuleScan& scan() const { return scan_; }

private:
    void mark(const Mark& mark, std::uint32_t pattern, PatternScan& scan);
    void countEffect(const PatternEntry& entry);

    ModuleScan scan_;
    // A row's entries, and below the instrument each channel named last in
    // the pattern being read: both as long as the most channels a row's data
    // have held, never the declared count. Then the channels that named an
    // instrument, so that only those are reset.
    std::vector<PatternEntry> row_;
    std::vector<std::uint8_t> instruments_;
    std::vector<std::uint32_t> named_;
    // The last row of the pattern being read with a mark of each kind.
    std::array<std::uint32_t, kLeftOutKinds> lastRowWith_{};
};

}  // namespace modbake::report
