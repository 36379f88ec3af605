// Turns every stored pattern into a pattern block of the song source.
//
// Module channels 0 and 1 feed tone channels 1 and 2. Instrument 1 plays
// tones, notes 24 to 70 (B-1 to A-5) becoming tone indexes 1 to 47; key off
// silences. Instrument 2 is the drum kit on any channel: the white keys of
// octave 4 select drums 1 to 7. Effect F with a parameter below 32 sets the
// running tempo, which carries over from pattern to pattern in index order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace modbake {

inline constexpr std::uint8_t kKeyOff = 97;
inline constexpr std::uint8_t kToneInstrument = 1;
inline constexpr std::uint8_t kDrumInstrument = 2;
inline constexpr std::uint32_t kToneChannels = 2;
// Rows of the empty block written for a pattern the order list names but the
// module does not store, as trackers play it.
inline constexpr std::uint16_t kMissingPatternRows = 64;

// A tone channel note outside the player's range, which the channel skips.
struct NoteWarning {
    std::uint16_t row = 0;
    std::uint8_t channel = 0;
};

// One pattern converted: the block to write and the notes to warn of, in the
// order the pattern's entries are read.
struct ConvertedPattern {
    PatternBlock block;
    std::array<NoteWarning, kMaxRows * kToneChannels> noteWarnings{};
    std::size_t noteWarningCount = 0;
};

// Writes one block per stored pattern, then one per pattern number that the
// order list names but the module does not store.
void runPatternStage(std::ostream& out, std::ostream& warnings, const Module& module);

// Converts stored pattern `index` in one pass over its entries: fills the row
// bytes of both tone channels, and sets `tempo` to the pattern's last speed
// effect, if it has one.
void convertPattern(const Module& module, std::uint32_t index, std::int32_t& tempo, ConvertedPattern& result);

}  // namespace modbake
