// The numbers of the effect column, as an XM module stores them: an effect
// type of 0 to 35, written 0-9 then A-Z, and a parameter byte. Effect E holds
// its command in the parameter's high digit and the command's value in the
// low one. The player reads one of them (F, the speed); the report names all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modbake::effect {

inline constexpr std::uint8_t kPositionJump = 0xB;   // Bxx: to position xx, row 0
inline constexpr std::uint8_t kPatternBreak = 0xD;   // Dxx: to the next position, row xx in decimal digits
inline constexpr std::uint8_t kExtended = 0xE;       // Exy: command x with value y
inline constexpr std::uint8_t kSpeedAndBpm = 0xF;    // Fxx: the speed below 20, the BPM from 20 up
inline constexpr std::uint8_t kHighestSpeed = 0x1F;  // the largest Fxx that sets the speed

// The types there are, and the first written as a letter (A is 10).
inline constexpr std::size_t kTypes = 36;
inline constexpr std::uint8_t kFirstLetterType = 10;

// The extended commands, by the parameter's high digit.
inline constexpr std::size_t kExtendedCommands = 16;
inline constexpr std::uint8_t kPatternLoop =
    0x6;  // E60 sets the loop's start; E6x, x > 0, plays from there x more times
inline constexpr std::uint8_t kPatternDelay = 0xE;  // EEx: the row plays x + 1 times
inline constexpr unsigned kCommandShift = 4;
inline constexpr std::uint8_t kValueMask = 0xF;

inline constexpr std::uint8_t commandOf(std::uint8_t parameter) {
    return static_cast<std::uint8_t>(parameter >> kCommandShift);
}
inline constexpr std::uint8_t valueOf(std::uint8_t parameter) {
    return static_cast<std::uint8_t>(parameter & kValueMask);
}
inline constexpr std::uint8_t extendedParameter(std::uint8_t command, std::uint8_t value) {
    return static_cast<std::uint8_t>((command << kCommandShift) | (value & kValueMask));
}

// The volume column: 10 to 50 set the volume 00 to 40, 60 and up are
// effects by their high digit; 01 to 0F and 51 to 5F mean nothing, and FT2
// ignores them.
inline constexpr std::uint8_t kFirstSetVolume = 0x10;
inline constexpr std::uint8_t kLastSetVolume = 0x50;
inline constexpr std::uint8_t kFirstVolumeEffect = 0x60;
inline constexpr bool isIgnoredVolume(std::uint8_t volume) {
    return volume != 0 && (volume < kFirstSetVolume || (volume > kLastSetVolume && volume < kFirstVolumeEffect));
}

// Dxx's row: its two hexadecimal digits read as decimal ones.
inline constexpr unsigned kDecimalBase = 10;
inline constexpr std::uint32_t breakRowOf(std::uint8_t parameter) {
    return std::uint32_t{commandOf(parameter)} * kDecimalBase + valueOf(parameter);
}

}  // namespace modbake::effect
