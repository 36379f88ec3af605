// Assembles a song source with pasmo, a Z80 assembler, and reads the binary
// back as the player does, against the blocks the converter built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "song/song_writer.h"
#include "support/xm_builder.h"

namespace modbake::fixture {

// What the converter builds for a module, taken from its value, not its text;
// an empty song for a module the reader refuses.
Song expectedSong(const Bytes& module);

// Assembles `songSource` (in its own directory) at org 32768 and compares the
// binary with `expected`. Empty when they agree; otherwise the first difference.
std::string checkAssembled(const std::filesystem::path& songSource, const Song& expected);

}  // namespace modbake::fixture
