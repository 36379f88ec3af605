// Large modules for measuring the converter, made in memory by the tests'
// module builder.
#pragma once

#include <cstdint>
#include <vector>

namespace modbake::bench {

// How the entries are stored: all unpacked (five bytes each); packed as
// FastTracker 2 saves them, with only the fields that are not 0 (an entry with
// all five is stored unpacked, which is shorter); or all packed with the one
// flag byte 0x9b, storing every field but the volume (five bytes each); or
// packed with flag bytes drawn at random, the worst case for decoding.
enum class EntryForm { Unpacked, Packed, PackedAllButVolume, RandomFlags };

// patterns x rows x channels entries: tones on channels 0 and 1, drums
// elsewhere, a speed effect now and then.
std::vector<std::uint8_t> makeModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels,
                                     EntryForm form = EntryForm::Unpacked);

// patterns x rows x channels entries, every one holding a note, an
// instrument, a volume, an effect and its parameter, none of them 0: tones on
// channels 0 and 1, drums elsewhere, effects of every type, a speed effect on
// one entry in about 30. Stored unpacked (five bytes each) or packed (a flag
// byte and all five fields, six bytes each).
std::vector<std::uint8_t> makeDenseModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels,
                                          bool packed);

// A module that declares many channels and holds little: `patterns` patterns
// of `rows` rows, each of one byte of data, an empty packed entry. Every row
// after the first is empty.
std::vector<std::uint8_t> makeWideModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels);

}  // namespace modbake::bench
