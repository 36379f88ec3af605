// What the player takes from a module, as the report needs to name it: the
// channels and instruments it reads, its drum keys and its range of tones.
#pragma once

#include <array>
#include <cstdint>

namespace modbake::report {

inline constexpr std::uint32_t kToneChannels = 2;  // module channels 0 and 1
inline constexpr std::uint8_t kToneInstrument = 1;
inline constexpr std::uint8_t kDrumInstrument = 2;
inline constexpr std::uint8_t kKeyOff = 97;
inline constexpr std::uint8_t kHighestNote = 96;  // B-7
inline constexpr std::uint8_t kLowestTone = 24;   // B-1, tone index 1
inline constexpr std::uint8_t kHighestTone = 70;  // A-5, tone index 47
inline constexpr std::uint32_t kToneCount = kHighestTone - kLowestTone + 1;
inline constexpr std::uint8_t kSpeedEffect = 15;  // effect F
inline constexpr std::uint8_t kLowestBpm = 32;    // F parameters from here on set the BPM
inline constexpr std::uint32_t kLargestTempoByte = 255;
inline constexpr std::uint32_t kDrumCount = 7;

// The drum a note of instrument 2 plays: the white keys of octave 4, C-4 (49)
// to B-4 (60), play drums 1 to 7; every other note none.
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

// Row bytes: the low six bits hold the tone index; the drum number's bit 2 is
// bit 7 of the tone channel 1 byte, its bits 1 and 0 bits 7 and 6 of the tone
// channel 2 byte.
inline constexpr std::uint8_t kToneIndexMask = 0x3F;
inline constexpr unsigned kDrumHighShift = 5;
inline constexpr unsigned kDrumLowShift = 6;
inline constexpr std::uint8_t kDrumHighBit = 0x80;

inline std::uint8_t drumOfRow(std::uint8_t tone1Byte, std::uint8_t tone2Byte) {
    return static_cast<std::uint8_t>(((tone1Byte & kDrumHighBit) >> kDrumHighShift) | (tone2Byte >> kDrumLowShift));
}

}  // namespace modbake::report
