// Lays out the song source: the `module` label, the order list with its
// `.loop` point and terminator, and one block per pattern.
//
// A pattern block is a label line, a head line with the row count and tempo
// byte, and the row bytes of tone channel 1 and then tone channel 2, sixteen to
// a line. Numbers are lower-case hexadecimal with at least two digits after a
// "#"; wider values are written whole (256 is #100).
//
// Row byte layout, as the player reads it:
//
//   byte            bits 0-5     bit 6          bit 7
//   tone channel 1  tone index   always 0       drum number bit 2
//   tone channel 2  tone index   drum bit 0     drum number bit 1
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

#include "xm/module_reader.h"

namespace modbake {

// One converted pattern as the writer takes it.
struct PatternBlock {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::int32_t tempoByte = 0;
    std::array<std::uint8_t, kMaxRows> tone1{};
    std::array<std::uint8_t, kMaxRows> tone2{};
};

// Writes "module", the order list and the terminator pair. A restart position
// past the song's end loops to position 0, with a warning, so that `.loop` is
// always defined.
void writeOrderList(std::ostream& out, std::ostream& warnings, ModuleImage image, const ModuleHeader& header);

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::int32_t tempoByte);

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes);

}  // namespace modbake
