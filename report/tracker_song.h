// The song as FT2 plays it: the walk through the order list that follows
// Bxx, Dxx, E6x and EEx, its length in rows, ticks and seconds, and where
// libxmp walks it otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "report/kinds.h"
#include "report/scan.h"

namespace modbake::report {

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
    // The row a break asked for where the pattern it goes to has no such
    // row: FT2 goes on at row 0.
    std::optional<std::uint32_t> missingRow;
    // The channel of a pattern loop that jumps back, on a channel after the
    // row's Dxx, whose row FT2 takes for the break's (for Bxx too, where a
    // Dxx comes before it).
    std::optional<std::uint32_t> loopChannel;

    bool operator==(const CourseEvent&) const = default;
};

// Where libxmp's or libopenmpt's walk of the module differs from FT2's; the
// report follows FT2.
enum class WalkDifference : std::uint8_t {
    StopEffect,          // F00: FT2 stops the song, libxmp and libopenmpt play on as if it were not there
    BreakPastRow63,      // Dxx above 63: FT2 breaks to row 0 of the next position, libxmp to that row where it has one
    MissingPattern,      // an order names a pattern past the one after the stored: FT2 plays 64 empty rows,
                         // libxmp and libopenmpt none
    PatternAfterStored,  // an order names the pattern just after the stored: FT2 and libxmp play 64 empty
                         // rows, libopenmpt none
    JumpPastEnd,         // Bxx past the song's end: both go to the restart position, but libxmp's length ends there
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
    // Every Bxx, Dxx, E6x and EEx it followed, in walking order, once for
    // each pattern and row, where the walk first met it.
    std::vector<CourseEvent> events;
    std::vector<WalkDifference> libxmpDiffers;  // each once, in the order the walk meets them
    // The order positions in the order the walk entered them, for the
    // instruments that notes without one are played with.
    std::vector<std::uint32_t> entered;
    // How many times the walk played each row of the song as the order list
    // lists it (up to 255): position p's row r is at firstRowOf[p] + r, and
    // firstRowOf has one more entry, the song's rows.
    std::vector<std::uint8_t> plays;
    std::vector<std::uint64_t> firstRowOf;
    std::uint64_t delayedRows = 0;  // the rows that pattern delays add: x for each play of a row with EEx
    bool bpmChanged = false;        // a BPM effect changed the pace as the walk played it
};

// Walks the scanned song as FT2 does, going on at `restart` after the last
// position.
TrackerSong walkTrackerSong(const ModuleScan& scan, std::uint32_t restart);

// A song-course effect as its pattern's mark: the effect column as stored
// (B, D, E6x, EEx) at its row and channel.
Mark courseMark(const CourseEvent& event);

}  // namespace modbake::report
