// Assembles a song source with pasmo, a Z80 assembler, and reads the binary
// back as the player does, against the blocks the converter built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "song/song_writer.h"
#include "xm_builder.h"

namespace modbake::fixture {

// What the converter builds for a module, taken from its data, not its text.
struct ExpectedSong {
    std::vector<std::uint8_t> orders;
    std::uint32_t loopPosition = 0;
    std::vector<PatternBlock> blocks;  // stored patterns, then missing ones
};

ExpectedSong expectedSong(const Bytes& module);

// Assembles `songSource` (in its own directory) at org 32768 and compares the
// binary with `expected`. Empty when they agree; otherwise the first difference.
std::string checkAssembled(const std::filesystem::path& songSource, const ExpectedSong& expected);

}  // namespace modbake::fixture
