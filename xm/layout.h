// The layout of an Extended Module (XM), as far as the converter reads it.
//
// All multi-byte fields are unsigned little-endian. Module header:
//
//   offset  size  field
//   0       17    "Extended Module: " (identification text, ends with a blank)
//   17      20    module name (kept for the composers' report)
//   37      1     separator (not read)
//   38      20    tracker name (kept for the composers' report)
//   58      2     format version: 0x0104 today, 0x0102 and 0x0103 in early files
//   60      4     header size, counted from offset 60 (276 in ordinary files)
//   64      2     song length: number of order positions
//   66      2     restart position
//   68      2     number of channels
//   70      2     number of stored patterns
//   72      2     number of instruments
//   74      2     flags (not read)
//   76      2     default tempo (ticks per row)
//   78      2     default BPM (kept for the composers' report)
//   80      ...   order table, one byte per position, filling the header
//
// What follows the header at 60 + header size depends on the version:
//
//   0x0104 and above: the patterns, then the instruments with their samples.
//   0x0103 and below: the instruments with their sample headers, then the
//                     patterns, then all sample data.
//
// An instrument of the older layout (only its length is read) at position I:
//
//   I+0     4     instrument header size, at least 29
//   I+27    2     number of samples; that many 40-byte sample headers follow
//                 the instrument header
//
// A stored pattern at position P, from version 0x0103 on:
//
//   P+0     4     pattern header length (9 in ordinary files)
//   P+4     1     packing type (not read)
//   P+5     2     number of rows, 1 to 256
//   P+7     2     packed data size; the data starts at P + header length
//
// and in version 0x0102, whose pattern header is a byte shorter:
//
//   P+0     4     pattern header length (8 in ordinary files)
//   P+4     1     packing type (not read)
//   P+5     1     number of rows minus 1
//   P+6     2     packed data size
//
// Pattern data holds one entry per channel per row, row-major. An entry whose
// first byte has bit 7 set is packed: that byte is a flag byte followed by the
// fields whose bits are set (bit 0 note, 1 instrument, 2 volume, 3 effect type,
// 4 effect parameter), one byte each. Otherwise the entry is five bytes: note,
// instrument, volume, effect type, effect parameter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modbake {

inline constexpr std::size_t kIdTextSize = 17;
inline constexpr std::size_t kModuleNameOffset = 17;
inline constexpr std::size_t kTrackerNameOffset = 38;
inline constexpr std::size_t kNameSize = 20;
inline constexpr std::size_t kVersionOffset = 58;
inline constexpr std::size_t kHeaderSizeOffset = 60;
inline constexpr std::size_t kSongLengthOffset = 64;
inline constexpr std::size_t kRestartPositionOffset = 66;
inline constexpr std::size_t kChannelCountOffset = 68;
inline constexpr std::size_t kPatternCountOffset = 70;
inline constexpr std::size_t kInstrumentCountOffset = 72;
inline constexpr std::size_t kDefaultTempoOffset = 76;
inline constexpr std::size_t kDefaultBpmOffset = 78;
inline constexpr std::size_t kOrderTableOffset = 80;
// Header bytes before the order table, counted from the header-size field.
inline constexpr std::uint32_t kFixedHeaderSize = kOrderTableOffset - kHeaderSizeOffset;
// The pattern numbers an order entry can name: an order entry is a byte.
inline constexpr std::size_t kPatternTableSize = 256;

// The last version whose instruments come before the patterns, and the last
// whose pattern header stores the row count in one byte.
inline constexpr std::uint16_t kLastInstrumentsFirstVersion = 0x0103;
inline constexpr std::uint16_t kLastShortPatternHeaderVersion = 0x0102;

inline constexpr std::uint32_t kMinInstrumentHeaderSize = 29;
inline constexpr std::size_t kSampleCountOffset = 27;
inline constexpr std::uint64_t kSampleHeaderSize = 40;

inline constexpr std::uint32_t kMinPatternHeaderLength = 9;
inline constexpr std::uint32_t kMinShortPatternHeaderLength = 8;
inline constexpr std::uint32_t kMaxRows = 256;

}  // namespace modbake
