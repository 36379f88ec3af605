// The independent XM reader the corpus tests compare against: libxmp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modbake::fixture {

// One pattern entry in raw XM numbering: notes 1 to 96, key off 97.
struct ReferenceEntry {
    int note = 0;
    int instrument = 0;
    bool setsSpeed = false;  // effect F with a parameter below 32
    int speed = 0;
};

struct ReferencePattern {
    int rows = 0;
    std::vector<ReferenceEntry> entries;  // rows x channels, row-major
};

struct ReferenceModule {
    bool loaded = false;
    std::string type;
    int channels = 0;
    int instruments = 0;
    int samples = 0;
    std::vector<ReferencePattern> patterns;
};

ReferenceModule loadWithLibxmp(const std::string& path);

// How long libxmp finds the song: it walks the order list until it first
// comes back to a position and row it has already played.
struct ReferenceLength {
    bool loaded = false;
    int durationMs = 0;      // its own estimate for the first sequence, in whole milliseconds
    std::uint64_t rows = 0;  // rows begun while playing it tick by tick, up to that point
    std::uint64_t ticks = 0;
    double playedSeconds = 0;  // those ticks, each 2.5 / BPM seconds at the BPM libxmp played it
};

// Loaded from the bytes in memory, as a test builds them.
ReferenceLength lengthWithLibxmp(const std::vector<std::uint8_t>& module);

// What in a module libxmp is known to walk otherwise than FastTracker 2, in
// the patterns the order list names: an F00 (FT2 stops, libxmp plays on), a
// pattern break past row 63 (FT2 goes to row 0), an order naming a pattern
// that is not stored (FT2 plays 64 empty rows, libxmp may leave it out), a
// jump past the end with a restart position (libxmp goes to position 0), two
// pattern delays in one row (libxmp's duration adds them). Empty when none.
std::string knownWalkDifference(const std::vector<std::uint8_t>& module);

// The largest absolute sample value in the first `seconds` of the rendered song.
int peakOfRendering(const std::string& path, double seconds);

// A row as libxmp plays it, at the row's first tick: where it is, its speed,
// and the first channels' base note (XM numbering, C-0 is 1), instrument (from
// 1) and volume.
struct PlayedRow {
    int position = 0;
    int pattern = 0;
    int row = 0;
    int speed = 0;
    static constexpr int kChannels = 3;
    int note[kChannels] = {};
    int instrument[kChannels] = {};
    int volume[kChannels] = {};
};

// Every row libxmp begins, frame by frame (xmp_play_frame), until it first
// loops, the ticks it played up to there, and the position it loops to.
struct PlayedSong {
    bool loaded = false;
    std::vector<PlayedRow> rows;
    std::uint64_t ticks = 0;
    int loopsTo = -1;  // none where it never looped
};
PlayedSong playWithLibxmp(const std::vector<std::uint8_t>& module);

// The first `seconds` of the song rendered by libxmp (xmp_play_buffer), mono,
// at `rate` samples a second, without interpolation; empty when it does not
// load.
std::vector<std::int16_t> renderWithLibxmp(const std::vector<std::uint8_t>& module, int rate, double seconds);

}  // namespace modbake::fixture
