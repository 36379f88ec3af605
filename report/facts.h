// The facts the report gives, in both of its forms, worked out from the
// song the conversion made and the scan that read alongside it: the verdict,
// the song's length in a tracker and in the player, the tracker's walk, the
// speed and BPM, each kind of difference with its places, the size and what
// could be saved.
//
// Numbers are kept as numbers; how they are written (hexadecimal positions,
// patterns and rows, channels from 1, note names) is the wording's and the
// two forms' business. Channels are module channels counted from 0 here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/scan.h"
#include "song/assembled_size.h"
#include "song/convert.h"
#include "song/numbers.h"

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

// One block of the song source (the pattern as the player stores it), with
// what the page draws of it.
struct BlockFacts {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::uint32_t tempoByte = 0;
    std::optional<std::uint32_t>
        playerTempo;  // the player's speed, the tempo byte minus one; none when it does not fit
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
    const PatternScan* scan = nullptr;  // a stored pattern's scan
    // Every mark of the pattern, the scan's and those the order list gives
    // (ToneCutAtPatternStart at row 0, SpeedFromStoredOrder at row 0 on
    // channel 0), by row.
    std::vector<Mark> marks;
};

enum class TempoDifference { None, StoredOrderCarry, SetAfterFirstRow, OutOfRange };

// The speed at one order position, walking the order list as the player
// does: every position once, from row 0.
struct PositionTempo {
    std::uint32_t position = 0;
    std::uint8_t pattern = 0;
    std::uint32_t trackerTempo = 0;            // the tracker's speed at the pattern's first row
    std::uint32_t trackerBpm = 0;              // the tracker's BPM at the pattern's first row
    std::optional<std::uint32_t> playerTempo;  // the player's speed for the whole pattern; none when it does not fit
    TempoDifference difference = TempoDifference::None;
    const PatternScan* scan = nullptr;  // the pattern's, with its in-pattern speeds; none when not stored
};

struct WarningGroup {
    WarningKind kind = WarningKind::NoteOutOfRange;
    std::uint64_t count = 0;
    std::vector<Warning> first;  // at most kPlacesShown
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

struct ChannelCount {
    std::uint32_t channel = 0;  // module channel, from 0
    std::uint64_t count = 0;

    bool operator==(const ChannelCount&) const = default;
};

// One kind of difference with its places and how much of the song it
// touches.
struct KindFacts {
    LeftOut kind = LeftOut::OtherEffect;
    std::uint64_t count = 0;  // its places in all stored patterns (the walk's kinds: in the walk)
    // Rows of the song the player plays (every order position once) that hold
    // at least one place of the kind; for the song-course effects, the rows
    // by which the tracker's song and the player's differ in length (at least
    // one an effect). What the kinds are ranked by.
    std::uint64_t rowsTouched = 0;
    std::vector<Spot> first;              // at most kPlacesShown, in reading or walking order
    std::vector<ChannelCount> byChannel;  // by channel; only channels with places; none for a pattern's speed

    bool operator==(const KindFacts&) const = default;
};

// What the tracker does at an effect that changes the song's course, and the
// place where the walk met it first.
struct CourseEvent {
    std::uint32_t position = 0;
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;
    Course effect = Course::PositionJump;
    std::uint8_t parameter = 0;  // as stored
    // Where the tracker goes next: for Bxx and Dxx the position and row it
    // goes on at; for E6x the row it plays from again (position is this one);
    // for EEx the times the row plays (x + 1), in `row`.
    std::uint32_t toPosition = 0;
    std::uint32_t toRow = 0;

    bool operator==(const CourseEvent&) const = default;
};

// Where libxmp's walk of the module differs from FT2's; the report follows
// FT2.
enum class WalkDifference : std::uint8_t {
    StopEffect,      // F00: FT2 stops the song, libxmp ignores the effect
    BreakPastRow63,  // Dxx above 63: FT2 breaks to row 0 of the next position, libxmp to that row where it has one
    MissingPattern,  // an order position names a pattern that is not stored: FT2 plays 64 empty rows, libxmp none
    JumpPastEnd,     // Bxx past the song's end: both go to the restart position, but libxmp's length ends there
};

// The song as FT2 plays it: from position 0, row 0, at the header's speed and
// BPM, following Bxx, Dxx, E6x and EEx, to the restart position at the end,
// until it comes back to a position and row it has played (a row played again
// by a pattern loop does not count as coming back), F00 stops it, or it has
// played `rowBound` rows.
struct TrackerSong {
    std::uint64_t rows = 0;   // rows played: a row played again by a loop counts again, a delayed row once
    std::uint64_t ticks = 0;  // ticks played, a delayed row's repeats included
    double seconds = 0;       // a tick lasts 2.5 / BPM seconds
    bool cameBack = false;    // it came back to a played row: `backPosition`, `backRow`
    std::uint32_t backPosition = 0;
    std::uint32_t backRow = 0;
    std::optional<Spot> stoppedAt;  // the F00 where FT2 stops the song
    bool bounded = false;           // stopped after `rowBound` rows
    std::uint64_t rowBound = 0;
    std::vector<CourseEvent> events;            // every Bxx, Dxx, E6x, EEx it followed, once each, in walking order
    std::vector<WalkDifference> libxmpDiffers;  // each once, in the order the walk meets them
};

// The song as the player plays it: every order position once, every row of
// its block, at the block's speed.
struct PlayerSong {
    std::uint64_t rows = 0;
    std::uint64_t ticks = 0;                       // the sum of rows times speed of the played blocks that fit a byte
    bool speedZero = false;                        // some played block has speed 0 (tempo byte 01)
    std::vector<std::uint32_t> speedZeroPatterns;  // those blocks' pattern numbers, each once, in play order
    bool speedDoesNotFit = false;  // some played block's tempo byte does not fit: its ticks are not counted
};

enum class Verdict {
    AsWritten,        // no kind of difference touches the song as played
    WithDifferences,  // `kinds` lists them, the worst first
    PlaysNothing,     // the played blocks hold no tone and no drum
};

// A BPM the tracker sets: the header's (pattern, row, channel 0) or an effect's.
struct BpmSetting {
    std::optional<Place> place;  // none for the header's
    std::uint32_t bpm = 0;

    bool operator==(const BpmSetting&) const = default;
};

struct Facts {
    std::string source;  // what the module was read from, for the title
    const ModuleScan* scan = nullptr;
    const Song* song = nullptr;
    std::string moduleName;  // printable, trimmed
    std::string trackerName;

    Verdict verdict = Verdict::AsWritten;
    std::vector<std::string> verdictSentences;  // the verdict as the report says it, one or two sentences

    TrackerSong tracker;
    PlayerSong player;
    std::vector<BpmSetting> bpms;  // the header's first, then every BPM effect in reading order

    std::vector<KindFacts> kinds;        // only kinds with places, ranked: most rows touched first, then most places
    std::vector<WarningGroup> warnings;  // in the order of their first warning
    std::uint64_t orderBytes = 0;
    std::vector<BlockFacts> blocks;  // in the order of the song source
    std::uint64_t totalBytes = 0;
    std::uint64_t savableBytes = 0;     // every savable block counted once
    std::vector<PositionTempo> tempos;  // one per order position
};

// The header's text fields, as they can be shown anywhere: printable ASCII,
// each other byte as '?', a NUL as a blank, trailing blanks dropped.
std::string printableName(std::span<const std::uint8_t> field);

// The facts of a converted song; `scan` and `song` must outlive them.
Facts gatherFacts(std::string source, const ModuleScan& scan, const Song& song);

inline constexpr std::uint8_t kNotesPerOctave = 12;
// "C-4", "A#2": the tracker's name for a tone index's note, and for a note
// (1 is C-0, 96 B-7; 97 is "key off").
std::string toneName(std::uint8_t toneIndex);
std::string noteName(std::uint8_t note);

// What a tracker's speed does in a pattern after its row 00, in row order:
// a speed effect at a row, or a swing, named once, at its first row after
// row 00 (`swing` set; `row` and `speed` then are that row's).
struct SpeedChange {
    std::uint32_t row = 0;
    std::uint8_t speed = 0;
    const Swing* swing = nullptr;  // into the pattern's scan
};
std::vector<SpeedChange> speedChangesAfterFirstRow(const PatternScan& pattern);

// A song-course effect as its pattern's mark: the effect column as stored
// (B, D, E6x, EEx) at its row and channel.
Mark courseMark(const CourseEvent& event);

// "ptn:00 row:0a chn:2", as the messages write a place.
std::string placeText(const Place& place);

// What each kind of difference is, for a heading.
std::string leftOutTitle(LeftOut kind);
// The same in a few words, for a pattern's own line.
std::string leftOutShortTitle(LeftOut kind);

}  // namespace modbake::report
