// Lays the song out as a song source: the `module` label, the order list with
// its `.loop` point and terminator, and one block per pattern.
//
// A pattern block is a label line, a head line with the row count and tempo
// byte, and the row bytes of tone channel 1 and then tone channel 2, sixteen to
// a line. Numbers are lower-case hexadecimal with at least two digits after a
// "#"; wider values are written whole (256 is #100).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "song/song.h"

namespace modbake {

// Where the song source's text goes, a piece at a time, in order: a file's
// writer needs no stream, and so none of the streams' locale at start-up.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Writes the whole song source, in pieces of 64 KB and more but the last.
void writeSong(TextSink& out, const Song& song);
void writeSong(std::ostream& out, const Song& song);

// The bytes writeSong writes for the song, each line end one byte, worked
// out without writing them.
std::uint64_t songSourceSize(const Song& song);

// Writes "module", the order list and the terminator pair.
void writeOrderList(std::ostream& out, std::span<const std::uint8_t> orders, std::uint32_t loopPosition);

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte);

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes);

}  // namespace modbake
