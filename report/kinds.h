// The kinds of difference between what a tracker plays and what the player
// plays, and how one is pinned to its place: a mark in a pattern, a place as
// the messages write it, a spot as the report names it.
//
// Channels here are module channels counted from 0, as the conversion counts
// them; the report shows them counted from 1, as trackers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace modbake::report {

// In the order the report lists them when they touch the song alike. Those
// up to BpmEffect are entries the player leaves out; the rest it plays
// differently. ToneCutAtPatternStart, SpeedFromStoredOrder, SongCourse,
// PatternDelay, PositionNotReached and SpeedZero need the order list, and
// NoInstrument's instrument the play order; the rest are found in a
// pattern's entries alone.
enum class Difference : std::uint8_t {
    ToneOnDrumChannels,     // an instrument 1 note on module channel 2 or up, which play only drums
    OtherInstrument,        // a note of an instrument other than 1 and 2
    OffDrumKeys,            // an instrument 2 note that is not one of the seven drum keys
    DrumReplaced,           // a drum that a later channel's other drum replaces in its row
    NoteOutOfRange,         // an instrument 1 note on module channel 0 or 1 outside B-1 to A-5
    KeyOffOnDrumChannels,   // a key off on module channel 2 or up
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
    SongCourse,             // Bxx, Dxx or E6x that the tracker follows and the player does not
    PatternDelay,           // EEx: the tracker plays the row x + 1 times, the player once
    PositionNotReached,     // an order position the player plays and the tracker's walk never reaches
    SpeedZero,              // a pattern the player plays at speed 0 (tempo byte 01), whose rows count no ticks
};
inline constexpr std::size_t kDifferenceKinds = 20;

// What the ear hears of a kind, in rank order: the song's course first, then
// its speed, its notes, and last its timbre. Each group has its measure, in
// rows of one pass through the song.
enum class KindGroup : std::uint8_t {
    Course,  // rows one walk plays and the other does not, each repeat of a loop or jump back counted
    Speed,   // rows played at another speed or BPM than the tracker's; for EEx, x rows per delayed row
    Notes,   // rows from the entry to its channel's next note or key off, where the player sounds another or none
    Timbre,  // rows holding them
};

inline constexpr KindGroup groupOf(Difference kind) {
    switch (kind) {
        case Difference::SongCourse:
        case Difference::StopEffect:
        case Difference::PositionNotReached:
            return KindGroup::Course;
        case Difference::SpeedInPattern:
        case Difference::SpeedFromStoredOrder:
        case Difference::SpeedZero:
        case Difference::PatternDelay:
        case Difference::BpmEffect:
            return KindGroup::Speed;
        case Difference::VolumeColumn:
        case Difference::OtherEffect:
        case Difference::KeyOffOnDrumChannels:
            return KindGroup::Timbre;
        default:
            return KindGroup::Notes;
    }
}

// The kinds the page marks in its effects lane: the volume column, the
// effects and what the speed and the song's course do; the rest are notes.
inline constexpr bool isEffectKind(Difference kind) {
    switch (kind) {
        case Difference::VolumeColumn:
        case Difference::OtherEffect:
        case Difference::BpmEffect:
        case Difference::SpeedInPattern:
        case Difference::StopEffect:
        case Difference::SpeedFromStoredOrder:
        case Difference::SongCourse:
        case Difference::PatternDelay:
        case Difference::SpeedZero:
            return true;
        default:
            return false;
    }
}

// The first places of each kind the report names.
inline constexpr std::size_t kPlacesShown = 8;

struct Place {
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;  // module channel, from 0

    bool operator==(const Place&) const = default;
};

inline constexpr std::uint8_t kToneChannelFree = 1;
inline constexpr std::uint8_t kStruckOnTheRowBefore = 1U << 2U;

// One entry (or row) of a pattern where the tracker and the player differ,
// with what the page shows of it in a tooltip.
struct Mark {
    std::uint32_t row = 0;
    std::uint32_t channel = 0;  // module channel, from 0; 0 for a mark of a whole row
    Difference kind = Difference::OtherEffect;
    std::uint8_t note = 0;  // the entry's note: 1 (C-0) to 96 (B-7), 97 key off, 0 none
    // The entry's instrument. For NoInstrument, the instrument a tracker plays
    // the note with when an earlier row of the same pattern names one on its
    // channel, else 0 until the play order decides.
    std::uint8_t instrument = 0;
    std::uint8_t effectType = 0;  // the entry's effect, as stored (0 to 35: 0-9, then A-Z)
    std::uint8_t effectParameter = 0;
    std::uint8_t volume = 0;  // the entry's volume column, as stored
    // What a fix can use at the place, as bits: for ToneOnDrumChannels, the
    // tone channels whose entry in the row is empty and where no tone sounds
    // (kToneChannelFree shifted by the channel); for RepeatedNote,
    // kStruckOnTheRowBefore when the tone it repeats was struck on the row
    // just before, so that no row lies between them for a key off.
    std::uint8_t room = 0;
    // For the notes' kinds, the rows from the entry to its channel's next
    // note or key off in the pattern, or to the pattern's end: how long the
    // tracker and the player sound differently.
    std::uint16_t rows = 1;
    // The marks of the same kind in the same row that this one stands for
    // besides itself, where the scan keeps one a row (see PatternScan).
    std::uint16_t alike = 0;

    bool operator==(const Mark&) const = default;
};

// A place of a kind as the report names it: the pattern and its mark, and the
// order position where that is known (the walk's kinds, notes without an
// instrument, tones cut at a pattern's start, speeds from the stored order).
struct Spot {
    std::uint32_t pattern = 0;
    std::optional<std::uint32_t> position;
    Mark mark;

    bool operator==(const Spot&) const = default;
};

}  // namespace modbake::report
