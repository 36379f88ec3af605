// What the player takes from a module: the channels and instruments it reads,
// its range of tones, its drum kit, its tempo, and how a row's tone and drum
// are packed into the two row bytes. The conversion applies these rules; the
// composers' report names what falls outside them.
#pragma once

#include <array>
#include <cstdint>

namespace modbake {

inline constexpr std::uint32_t kToneChannels = 2;
inline constexpr std::uint8_t kToneInstrument = 1;
inline constexpr std::uint8_t kDrumInstrument = 2;
inline constexpr std::uint8_t kKeyOff = 97;
inline constexpr std::uint8_t kHighestNote = 96;
inline constexpr std::uint8_t kLowestTone = 24;   // B-1
inline constexpr std::uint8_t kHighestTone = 70;
inline constexpr std::uint8_t kTempoEffect = 15;  // effect F
inline constexpr std::uint8_t kMaxTempo = 31;     // larger parameters set the BPM
inline constexpr std::uint32_t kHighestTempoByte = 255;

// The drum kit: the white keys of octave 4, C-4 (49) to B-4 (60), play drums 1
// to 7; every other note plays none.
inline constexpr std::array<std::uint8_t, 256> kDrumOfNote = [] {
    std::array<std::uint8_t, 256> drums{};
    drums[49] = 1;  // C-4
    drums[51] = 2;  // D-4
    drums[53] = 3;  // E-4
    drums[54] = 4;  // F-4
    drums[56] = 5;  // G-4
    drums[58] = 6;
    drums[60] = 7;  // B-4
    return drums;
}();

// The drum number's bit 2 goes to bit 7 of the tone channel 1 byte, its bits
// 1 and 0 to bits 7 and 6 of the tone channel 2 byte.
inline constexpr unsigned kDrumHighBit = 0x4;
inline constexpr unsigned kDrumHighShift = 5;
inline constexpr unsigned kDrumLowBits = 0x3;
inline constexpr unsigned kDrumLowShift = 6;

}  // namespace modbake
