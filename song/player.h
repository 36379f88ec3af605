// What the player takes from a module, and every decision made from it: the
// channels and instruments it reads, its range of tones, its drum kit, its
// tempo, and how a row's tone and drum are packed into the two row bytes.
// The conversion applies these decisions and the composers' report names
// what falls outside them; both ask here, so that the two cannot disagree.
// The numbers below are read nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xm/effects.h"
#include "xm/entry_reader.h"

namespace modbake {

// The player's shape: two tone channels fed by module channels 0 and 1, 47
// tones, seven drums.
inline constexpr std::uint32_t kToneChannels = 2;

namespace player {

inline constexpr std::uint8_t kToneInstrument = 1;
inline constexpr std::uint8_t kDrumInstrument = 2;
inline constexpr std::uint8_t kKeyOff = 97;
inline constexpr std::uint8_t kHighestNote = 96;  // B-7
inline constexpr std::uint8_t kLowestTone = 24;   // B-1
inline constexpr std::uint8_t kHighestTone = 70;
inline constexpr std::uint8_t kTempoEffect = effect::kSpeedAndBpm;
inline constexpr std::uint8_t kMaxTempo = effect::kHighestSpeed;  // larger parameters set the BPM
inline constexpr std::uint32_t kHighestTempoByte = 255;

// The drum kit: the white keys of octave 4, C-4 (49) to B-4 (60), play drums 1
// to 7; every other note plays none.
inline constexpr std::array<std::uint8_t, 8> kDrumKeys = {0, 49, 51, 53, 54, 56, 58, 60};
inline constexpr std::array<std::uint8_t, 256> kDrumOfNote = [] {
    std::array<std::uint8_t, 256> drums{};
    for (std::size_t drum = 1; drum < kDrumKeys.size(); ++drum)
        drums[kDrumKeys[drum]] = static_cast<std::uint8_t>(drum);
    return drums;
}();

// The drum number's bit 2 goes to bit 7 of the tone channel 1 byte, its bits
// 1 and 0 to bits 7 and 6 of the tone channel 2 byte; the low six bits of
// each hold the tone index.
inline constexpr unsigned kDrumHighBit = 0x4;
inline constexpr unsigned kDrumHighShift = 5;
inline constexpr unsigned kDrumLowBits = 0x3;
inline constexpr unsigned kDrumLowShift = 6;
inline constexpr std::uint8_t kToneIndexMask = 0x3F;

}  // namespace player

inline constexpr std::uint32_t kToneCount = player::kHighestTone - player::kLowestTone + 1;
inline constexpr std::uint32_t kDrumCount = player::kDrumKeys.size() - 1;

// Notes and instruments as the player sees them.
inline constexpr bool isNote(std::uint8_t note) { return note >= 1 && note <= player::kHighestNote; }
inline constexpr bool isKeyOff(std::uint8_t note) { return note == player::kKeyOff; }
inline constexpr bool isToneChannel(std::uint32_t channel) { return channel < kToneChannels; }
inline constexpr bool isToneInstrument(std::uint8_t instrument) { return instrument == player::kToneInstrument; }
inline constexpr bool isDrumInstrument(std::uint8_t instrument) { return instrument == player::kDrumInstrument; }
// An instrument 1 note inside the player's range, B-1 to A-5.
inline constexpr bool isInToneRange(std::uint8_t note) {
    return note >= player::kLowestTone && note <= player::kHighestTone;
}
// The tone index 1 to 47 of a note in range, and the note of a tone index.
inline constexpr std::uint8_t toneOfNote(std::uint8_t note) {
    return static_cast<std::uint8_t>(note - player::kLowestTone + 1);
}
inline constexpr std::uint8_t noteOfTone(std::uint8_t tone) {
    return static_cast<std::uint8_t>(tone + player::kLowestTone - 1);
}
// The drum a note selects when played with the drum kit, 0 for none; the key
// that plays drum `drum`.
inline constexpr std::uint8_t drumOfKey(std::uint8_t note) { return player::kDrumOfNote[note]; }
inline constexpr std::uint8_t keyOfDrum(std::uint32_t drum) { return player::kDrumKeys[drum]; }

// A tone channel's tone after an entry: an instrument 1 note in range sets it,
// key off silences it, and anything else, an instrument 1 note out of range
// included, leaves it as it was.
struct ToneChange {
    std::uint8_t tone;
    bool noteOutOfRange;
};

inline ToneChange toneAfter(const PatternEntry& entry, std::uint8_t tone) {
    if (isKeyOff(entry.note)) return {0, false};
    if (!isToneInstrument(entry.instrument) || !isNote(entry.note)) return {tone, false};
    if (!isInToneRange(entry.note)) return {tone, true};
    return {toneOfNote(entry.note), false};
}

// The drum and tempo rules see every entry of every channel, and their
// conditions hold for entries scattered as the music has them, so they are
// written to compile without branches: `&` rather than `&&`, and a mask made
// from a condition rather than a test of it.

// The drum an entry selects on any channel: a drum key of the drum kit; 0 for
// none.
inline std::uint8_t drumOf(const PatternEntry& entry) {
    return static_cast<std::uint8_t>(player::kDrumOfNote[entry.note] & -isDrumInstrument(entry.instrument));
}

// A row's drum after an entry on any channel: a later channel's drum wins.
inline std::uint8_t drumAfter(const PatternEntry& entry, std::uint8_t drum) {
    const std::uint8_t number = drumOf(entry);
    return number != 0 ? number : drum;
}

// Effect F sets the speed (ticks per row) below 32 and the BPM from 32 up.
inline bool isSpeedEffect(const PatternEntry& entry) {
    return (entry.effectType == player::kTempoEffect) & (entry.effectParameter <= player::kMaxTempo);
}
inline bool isBpmEffect(const PatternEntry& entry) {
    return (entry.effectType == player::kTempoEffect) & (entry.effectParameter > player::kMaxTempo);
}

// The running tempo after an entry on any channel: a speed effect sets it.
inline std::uint32_t tempoAfter(const PatternEntry& entry, std::uint32_t tempo) {
    return isSpeedEffect(entry) ? entry.effectParameter : tempo;
}

// The block's tempo byte is the running tempo plus one; one past a byte is
// written all the same, with a warning.
inline constexpr std::uint32_t tempoByteOf(std::uint32_t tempo) { return tempo + 1; }
inline constexpr bool tempoByteFits(std::uint32_t tempoByte) {
    return tempoByte >= 1 && tempoByte <= player::kHighestTempoByte;
}
inline constexpr std::uint32_t tempoOfByte(std::uint32_t tempoByte) { return tempoByte - 1; }

// The ticks a row of a block lasts as the assembled song plays it: an
// assembler keeps only the low byte of a wider tempo byte, and the player
// takes one from it in its own 8-bit arithmetic, so a low byte of 0 plays
// 255 ticks.
inline constexpr std::uint32_t assembledTicksPerRow(std::uint32_t tempoByte) {
    return tempoOfByte(tempoByte & player::kHighestTempoByte) & player::kHighestTempoByte;
}

// The two row bytes of a row, and the tone and drum read back from them.
inline std::uint8_t tone1Byte(std::uint8_t tone, std::uint8_t drum) {
    return static_cast<std::uint8_t>(tone | ((drum & player::kDrumHighBit) << player::kDrumHighShift));
}
inline std::uint8_t tone2Byte(std::uint8_t tone, std::uint8_t drum) {
    return static_cast<std::uint8_t>(tone | ((drum & player::kDrumLowBits) << player::kDrumLowShift));
}
inline constexpr std::uint8_t toneOfRowByte(std::uint8_t rowByte) {
    return static_cast<std::uint8_t>(rowByte & player::kToneIndexMask);
}
inline constexpr std::uint8_t drumOfRow(std::uint8_t tone1, std::uint8_t tone2) {
    return static_cast<std::uint8_t>(((tone1 >> player::kDrumHighShift) & player::kDrumHighBit) |
                                     (tone2 >> player::kDrumLowShift));
}

}  // namespace modbake
