// Turns a module into the song the player takes, each pattern as the reader
// gives it.
//
// Module channels 0 and 1 feed tone channels 1 and 2. Instrument 1 plays
// tones, notes 24 to 70 (B-1 to A-5) becoming tone indexes 1 to 47; key off
// silences. Instrument 2 is the drum kit on any channel: the white keys of
// octave 4 select drums 1 to 7. Effect F with a parameter below 32 sets the
// running tempo (ticks per row), which carries over from pattern to pattern
// in index order.
#pragma once

#include <cstdint>
#include <optional>

#include "song/song.h"
#include "xm/module_reader.h"

namespace modbake {

// Rows of the empty block written for a pattern the order list names but the
// module does not store, as trackers play it.
inline constexpr std::uint16_t kMissingPatternRows = 64;

struct SongResult {
    Song song;
    std::optional<ReadError> error;
    // The checked header the song was made from, read in the same pass: what
    // the player's version takes from it (song/player_module.h). All 0 when
    // the header itself failed its checks.
    ModuleHeader header;
};

// Reads the module from `source` and converts every stored pattern as soon as
// it has been read, so that nothing of the module is kept but the song. The
// song has the order list, its loop position (position 0, with a warning,
// when the restart position lies past the song's end, so that `.loop` is
// always defined), one block per stored pattern, then one per pattern number
// the order list names but the module does not store.
//
// `alongside`, if given, is handed the header and every stored pattern too,
// right after the conversion, in the same pass over the same bytes.
SongResult convertModule(ModuleSource& source, PatternSink* alongside = nullptr);

// The same for a module in memory.
SongResult convertModule(ByteView bytes, PatternSink* alongside = nullptr);

}  // namespace modbake
