// Assembles a song source with pasmo, a Z80 assembler, and reads the binary
// back as the player does, against the blocks the converter built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "song/song_writer.h"
#include "support/xm_builder.h"

namespace modbake::fixture {

// What the converter builds for a module, taken from its value, not its text;
// an empty song for a module the reader refuses.
Song expectedSong(const Bytes& module);

// What pasmo made of a song source: its exit status, what it printed, the
// binary (empty when it wrote none) and the labels with their addresses.
struct Assembly {
    int status = -1;
    std::string messages;  // standard output and standard error, in that order
    std::string binary;
    std::map<std::string, std::uint32_t> symbols;
};

inline constexpr std::uint32_t kSongOrigin = 32768;

// Assembles `songSource` (in its own directory) at org 32768, as a player
// includes it.
Assembly assemble(const std::filesystem::path& songSource);

// Assembles `songSource` (in its own directory) at org 32768 and compares the
// binary with `expected`. Empty when they agree; otherwise the first difference.
std::string checkAssembled(const std::filesystem::path& songSource, const Song& expected);

}  // namespace modbake::fixture
