// What the report derives from the player's rules: how many tones and drums
// there are, and how a row's tone and drum are read back from its bytes.
#pragma once

#include <cstdint>

#include "song/player.h"

namespace modbake::report {

inline constexpr std::uint32_t kToneCount = kHighestTone - kLowestTone + 1;
inline constexpr std::uint32_t kDrumCount = 7;

// Row bytes: the low six bits hold the tone index, the top bits the drum.
inline constexpr std::uint8_t kToneIndexMask = 0x3F;
inline constexpr unsigned kToneChannel1DrumBit = kDrumHighBit << kDrumHighShift;

inline std::uint8_t drumOfRow(std::uint8_t tone1Byte, std::uint8_t tone2Byte) {
    return static_cast<std::uint8_t>(((tone1Byte & kToneChannel1DrumBit) >> kDrumHighShift) |
                                     (tone2Byte >> kDrumLowShift));
}

}  // namespace modbake::report
