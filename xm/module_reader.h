// Reads the part of an Extended Module (XM) that the converter uses.
//
// All multi-byte fields are unsigned little-endian. Module header:
//
//   offset  size  field
//   0       17    "Extended Module: " (identification text, ends with a blank)
//   17      43    module name, separator, tracker name, version (not read)
//   60      4     header size, counted from offset 60 (276 in ordinary files)
//   64      2     song length: number of order positions
//   66      2     restart position
//   68      2     number of channels
//   70      2     number of stored patterns
//   72      4     instruments, flags (not read)
//   76      2     default tempo (ticks per row)
//   78      2     default BPM (not read)
//   80      ...   order table, one byte per position, filling the header
//
// Stored patterns follow one another from offset 60 + header size. Each has a
// header at position P:
//
//   P+0     4     pattern header length (9 in ordinary files)
//   P+4     1     packing type (not read)
//   P+5     2     number of rows (at most 256)
//   P+7     2     packed data size; the data starts at P + header length
//
// Pattern data holds one entry per channel per row, row-major. An entry whose
// first byte has bit 7 set is packed: that byte is a flag byte followed by the
// fields whose bits are set (bit 0 note, 1 instrument, 2 volume, 3 effect type,
// 4 effect parameter), one byte each. Otherwise the entry is five bytes: note,
// instrument, volume, effect type, effect parameter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xm/byte_cursor.h"

namespace modbake {

// The whole input file, read-only.
using ModuleImage = ByteView;

inline constexpr std::size_t kIdTextSize = 17;
inline constexpr std::size_t kHeaderSizeOffset = 60;
inline constexpr std::size_t kOrderTableOffset = 80;
// Header bytes before the order table, counted from the header-size field.
inline constexpr std::uint32_t kFixedHeaderSize = kOrderTableOffset - kHeaderSizeOffset;
inline constexpr std::size_t kPatternTableSize = 256;
inline constexpr std::uint32_t kMinPatternHeaderLength = 9;
inline constexpr std::uint16_t kMaxRows = 256;

struct ModuleHeader {
    std::uint16_t songLength = 0;
    std::uint16_t restartPosition = 0;
    std::uint16_t channelCount = 0;
    std::uint16_t patternCount = 0;
    std::uint16_t defaultTempo = 0;
    std::uint32_t headerSize = 0;
};

enum class ReadFailure {
    NotXmModule,
    NoOrderPositions,
    TooFewChannels,
    TruncatedHeader,
    HeaderTooSmall,
    TruncatedOrderTable,
    TruncatedPattern,
    PatternHeaderTooShort,
    TooManyRows,
};

// What failed and where: `pattern` names the stored pattern for the pattern
// failures, `value` the offending field for the ones that quote it, and
// `orderPositions` the song length a too small header cannot hold.
struct ReadError {
    ReadFailure failure = ReadFailure::NotXmModule;
    std::uint32_t pattern = 0;
    std::uint32_t value = 0;
    std::uint32_t orderPositions = 0;
};

// The line the driver prints for a failure, with its line end.
std::string errorText(const ReadError& error);

struct HeaderResult {
    ModuleHeader header;
    std::optional<ReadError> error;
};

// Where a stored pattern's data lies in the image, and how many rows it has.
struct StoredPattern {
    std::size_t dataOffset = 0;
    std::uint16_t rowCount = 0;
    std::uint16_t dataSize = 0;
};

// A module that has passed every check: all it refers to lies inside the image.
struct Module {
    ModuleImage image;
    ModuleHeader header;
    std::vector<StoredPattern> patterns;
};

struct ModuleResult {
    Module module;
    std::optional<ReadError> error;
};

struct PatternEntry {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t effectType = 0;
    std::uint8_t effectParameter = 0;
};

// Identifies the module and reads its header fields. Checks, in order: the
// identification text, song length 0, fewer than two channels; then that the
// header can hold the order list and that the order positions lie in the file.
// A field one of the first three checks needs that lies past the end of the
// file is reported as a truncated header in that check's place.
HeaderResult readModuleHeader(ModuleImage image);

// Checks the header and every stored pattern's header and declared data.
ModuleResult readModule(ModuleImage image);

// The pattern number at an order position; 0 past the end of the image.
std::uint8_t orderAt(ModuleImage image, std::size_t position);

// Stored pattern `index` (below the pattern count). Patterns are located once,
// when readModule walks them all, so this costs nothing per call.
inline const StoredPattern& locatePattern(const Module& module, std::uint32_t index) {
    return module.patterns[index];
}

// A pattern's declared data, which bounds the decoding of its entries.
inline ByteView patternData(const Module& module, const StoredPattern& pattern) {
    return module.image.subspan(pattern.dataOffset, pattern.dataSize);
}

namespace entry_format {
inline constexpr std::uint8_t kPackedFlag = 0x80;
inline constexpr std::uint8_t kHasNote = 0x01;
inline constexpr std::uint8_t kHasInstrument = 0x02;
inline constexpr std::uint8_t kHasVolume = 0x04;
inline constexpr std::uint8_t kHasEffectType = 0x08;
inline constexpr std::uint8_t kHasEffectParameter = 0x10;
inline constexpr std::size_t kUnpackedSize = 5;
inline constexpr std::size_t kLongestEntry = 6;  // a flag byte and all five fields

// Where an entry's kept fields lie: each one's offset from the entry's first
// byte, and a mask that is 0 for a field the entry does not store (its offset
// is then 0, a byte that is always there).
struct Layout {
    std::array<std::uint8_t, 4> offsets;  // note, instrument, effect type, effect parameter
    std::array<std::uint8_t, 4> masks;
};

struct Form {
    Layout layout;
    std::uint8_t length;
};

// The form an entry's first byte gives it: five bytes in order when bit 7 is
// clear, otherwise the fields its bits name, in order after it.
constexpr Form formOf(std::uint8_t first) {
    if (!(first & kPackedFlag)) return Form{{{0, 1, 3, 4}, {0xff, 0xff, 0xff, 0xff}}, kUnpackedSize};
    constexpr std::uint8_t kFieldBits[] = {kHasNote, kHasInstrument, kHasVolume, kHasEffectType, kHasEffectParameter};
    constexpr int kKeptField[] = {0, 1, -1, 2, 3};  // the volume is passed over
    Form form{};
    form.length = 1;
    for (std::size_t field = 0; field < std::size(kFieldBits); ++field) {
        if (!(first & kFieldBits[field])) continue;
        if (kKeptField[field] >= 0) {
            form.layout.offsets[kKeptField[field]] = form.length;
            form.layout.masks[kKeptField[field]] = 0xff;
        }
        ++form.length;
    }
    return form;
}

// The forms by first byte, in two tables: decoding a pattern waits on each
// entry's length before it can read the next, and this way the length is one
// small lookup.
inline constexpr std::array<Layout, 256> kLayouts = [] {
    std::array<Layout, 256> layouts{};
    for (std::size_t first = 0; first < layouts.size(); ++first)
        layouts[first] = formOf(static_cast<std::uint8_t>(first)).layout;
    return layouts;
}();
inline constexpr std::array<std::uint8_t, 256> kLengths = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t first = 0; first < lengths.size(); ++first)
        lengths[first] = formOf(static_cast<std::uint8_t>(first)).length;
    return lengths;
}();
}  // namespace entry_format

// Decodes the entry at the start of `bytes`, which must hold at least
// kLongestEntry bytes so that an entry of any form lies inside them; gives the
// entry's length. Looked up rather than tested bit by bit: the forms follow
// one another as the music has them, and mispredicted branches cost more.
inline std::size_t decodeWholeEntry(ByteView bytes, PatternEntry& entry) noexcept {
    const entry_format::Layout& layout = entry_format::kLayouts[bytes[0]];
    const auto field = [&](std::size_t k) {
        return static_cast<std::uint8_t>(bytes[layout.offsets[k]] & layout.masks[k]);
    };
    entry = PatternEntry{field(0), field(1), field(2), field(3)};
    return entry_format::kLengths[bytes[0]];
}

// Decodes the entry at the cursor and moves past it. An entry that does not
// fit in what is left reads as empty, and so does every entry after it, since
// the cursor's failure is sticky.
inline PatternEntry decodeEntry(ByteCursor& cursor) noexcept {
    using namespace entry_format;
    PatternEntry entry;
    if (const ByteView view = cursor.peek(kLongestEntry); !view.empty()) {
        cursor.skip(decodeWholeEntry(view, entry));
        return entry;
    }
    // Near the end: decode what is left, padded with zeros. An entry longer
    // than that was cut off; skipping it fails the cursor.
    std::array<std::uint8_t, kLongestEntry> padded{};
    const ByteView rest = cursor.peek(cursor.remaining());
    std::copy(rest.begin(), rest.end(), padded.begin());
    cursor.skip(decodeWholeEntry(padded, entry));
    return cursor.failed() ? PatternEntry{} : entry;
}

}  // namespace modbake
