// Reads the part of an Extended Module (XM) that the converter uses.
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
//   78      2     default BPM (not read)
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
//
// The module is read once, front to back, and each pattern is handed on as
// soon as its bytes are there; nothing of it is kept after that. Sample data,
// which follow the patterns in today's layout, are never read.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "xm/byte_cursor.h"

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
inline constexpr std::size_t kOrderTableOffset = 80;
// Header bytes before the order table, counted from the header-size field.
inline constexpr std::uint32_t kFixedHeaderSize = kOrderTableOffset - kHeaderSizeOffset;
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

struct ModuleHeader {
    std::array<std::uint8_t, kNameSize> moduleName{};   // as stored: any bytes, padded as the tracker chose
    std::array<std::uint8_t, kNameSize> trackerName{};  // the same
    std::uint16_t version = 0;
    std::uint32_t headerSize = 0;
    std::uint16_t songLength = 0;
    std::uint16_t restartPosition = 0;
    std::uint16_t channelCount = 0;
    std::uint16_t patternCount = 0;
    std::uint16_t instrumentCount = 0;
    std::uint16_t defaultTempo = 0;
};

enum class ReadFailure {
    NotXmModule,
    NoOrderPositions,
    TooFewChannels,
    TruncatedHeader,
    HeaderTooSmall,
    TruncatedOrderTable,
    TruncatedInstrument,
    InstrumentHeaderTooShort,
    TruncatedPattern,
    PatternHeaderTooShort,
    TooManyRows,
    NoRows,
};

// What failed and where: `index` names the pattern or instrument of the
// failures that concern one, `value` the offending field of those that quote
// it, and `limit` what that field had to hold (the song length a too small
// header cannot hold, the shortest header length allowed).
struct ReadError {
    ReadFailure failure = ReadFailure::NotXmModule;
    std::uint32_t index = 0;
    std::uint32_t value = 0;
    std::uint32_t limit = 0;
};

// The most the reader takes at once: a pattern's data, whose size field has
// 16 bits, or an order table of as many positions.
inline constexpr std::size_t kLargestTake = 0xFFFF;

// Where the reader takes the module's bytes from, in file order, as it needs
// them: a file, a pipe, or bytes already in memory.
class ModuleSource {
public:
    virtual ~ModuleSource() = default;
    // The next n bytes (n at most kLargestTake), or all that is left when the
    // input ends first. They stay valid until the next call.
    virtual ByteView take(std::size_t n) = 0;
    // Passes over the next n bytes without keeping them; false when the input
    // ends first.
    virtual bool skip(std::uint64_t n) = 0;
};

// A module already in memory.
class MemorySource final : public ModuleSource {
public:
    explicit MemorySource(ByteView bytes) : cursor_(bytes) {}
    ByteView take(std::size_t n) override { return cursor_.subView(std::min(n, cursor_.remaining())); }
    bool skip(std::uint64_t n) override {
        if (n > cursor_.remaining()) {
            cursor_.skip(cursor_.remaining());
            return false;
        }
        cursor_.skip(static_cast<std::size_t>(n));
        return true;
    }

private:
    ByteCursor cursor_;
};

struct HeaderResult {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;  // one pattern number per order position
    std::optional<ReadError> error;
};

// A stored pattern: its row count and its declared data, which bounds the
// decoding of its entries.
struct StoredPattern {
    std::uint16_t rowCount = 0;
    ByteView data;
};

// Is given the module as it is read: its checked header and order list first,
// then each stored pattern in index order, as soon as the pattern's header and
// data have been read and checked. A pattern's data are valid only during the
// call. When a later part of the module fails its checks, what was given is
// to be thrown away.
class PatternSink {
public:
    virtual ~PatternSink() = default;
    virtual void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) = 0;
    virtual void takePattern(std::uint32_t index, const StoredPattern& pattern) = 0;
};

// Identifies the module and reads its header and order table. Checks, in
// order: the identification text, song length 0, fewer than two channels;
// then that the header can hold the order list, and that the order table and
// the rest of the header lie in the input. A field one of the first three
// checks needs that lies past the end of the input is reported as a
// truncated header in that check's place.
HeaderResult readModuleHeader(ModuleSource& source);

// Reads and checks the whole module, handing it to `sink` as it goes: the
// header, the instruments where they come before the patterns, and every
// stored pattern's header and declared data. Stops after the last pattern's
// data. Gives what failed, if anything did.
std::optional<ReadError> readModule(ModuleSource& source, PatternSink& sink);

struct PatternEntry {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effectType = 0;
    std::uint8_t effectParameter = 0;
};

namespace entry_format {
inline constexpr std::uint8_t kPackedFlag = 0x80;
inline constexpr std::uint8_t kEmptyEntry = kPackedFlag;  // a flag byte with no fields
inline constexpr std::uint8_t kHasNote = 0x01;
inline constexpr std::uint8_t kHasInstrument = 0x02;
inline constexpr std::uint8_t kHasVolume = 0x04;
inline constexpr std::uint8_t kHasEffectType = 0x08;
inline constexpr std::uint8_t kHasEffectParameter = 0x10;
inline constexpr std::uint8_t kUnpackedSize = 5;
inline constexpr std::size_t kLongestEntry = 6;  // a flag byte and all five fields

inline constexpr std::size_t kFieldCount = 5;  // note, instrument, volume, effect type, effect parameter

// Where each field of a packed entry lies, by its flag byte: the fields its
// bits name, in order after it. A field the entry does not store has mask 0
// (and offset 0, a byte that is always there).
struct Form {
    std::array<std::uint8_t, kFieldCount> offsets{};
    std::array<std::uint8_t, kFieldCount> masks{};
    std::uint8_t length = 0;
};

constexpr Form formOf(std::uint8_t flags) {
    constexpr std::uint8_t kFieldBits[kFieldCount] = {kHasNote, kHasInstrument, kHasVolume, kHasEffectType,
                                                      kHasEffectParameter};
    Form form;
    form.length = 1;
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        if (!(flags & kFieldBits[field])) continue;
        form.offsets[field] = form.length;
        form.masks[field] = 0xff;
        ++form.length;
    }
    return form;
}

// The forms of all flag bytes, looked up rather than worked out entry by
// entry: packed entries' forms vary as the music does, and testing each bit
// would cost a mispredicted branch for most of them.
inline constexpr std::array<Form, 256> kForms = [] {
    std::array<Form, 256> forms{};
    for (std::size_t flags = kPackedFlag; flags < forms.size(); ++flags)
        forms[flags] = formOf(static_cast<std::uint8_t>(flags));
    return forms;
}();
// The lengths of all flag bytes' entries, apart from their forms: the length
// is all that the next entry waits for, and this table is indexed directly.
inline constexpr std::array<std::uint8_t, 256> kLengths = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t flags = kPackedFlag; flags < lengths.size(); ++flags)
        lengths[flags] = formOf(static_cast<std::uint8_t>(flags)).length;
    return lengths;
}();
}  // namespace entry_format

// Gives a pattern's entries one at a time, in reading order, from its declared
// data. An entry that does not fit in what is left reads as empty, and so does
// every entry after it. Every read lies between `at_` and `end_`: an entry is
// decoded in place only when the longest entry there is fits before the end.
class EntryReader {
public:
    explicit EntryReader(ByteView data) : at_(data.data()), end_(data.data() + data.size()) {}

    PatternEntry next() {
        if (static_cast<std::size_t>(end_ - at_) >= entry_format::kLongestEntry) {
            // Most entries of a real module are empty, the flag byte alone:
            // telling them apart first spares them the table of forms.
            if (*at_ == entry_format::kEmptyEntry) {
                ++at_;
                return {};
            }
            const Decoded decoded = decode(at_);
            at_ += decoded.length;
            return decoded.entry;
        }
        return nextNearTheEnd();
    }

    // True once an entry ran past the end of the data.
    [[nodiscard]] bool failed() const { return failed_; }

private:
    struct Decoded {
        PatternEntry entry;
        std::size_t length;
    };

    // Decodes the entry at `bytes`, which hold at least the longest entry.
    static Decoded decode(const std::uint8_t* bytes) {
        using namespace entry_format;
        if (!(bytes[0] & kPackedFlag)) {
            // Unpacked: note, instrument, volume, effect type, effect parameter.
            return {{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]}, kUnpackedSize};
        }
        const Form& form = kForms[bytes[0]];
        const auto field = [&](std::size_t k) {
            return static_cast<std::uint8_t>(bytes[form.offsets[k]] & form.masks[k]);
        };
        return {{field(0), field(1), field(2), field(3), field(4)}, kLengths[bytes[0]]};
    }

    // The last few bytes, decoded from a copy padded with zeros. An entry
    // longer than what is left was cut off: it and all after it are empty.
    PatternEntry nextNearTheEnd() {
        const auto left = static_cast<std::size_t>(end_ - at_);
        std::array<std::uint8_t, entry_format::kLongestEntry> padded{};
        std::copy(at_, end_, padded.begin());
        const Decoded decoded = decode(padded.data());
        if (left == 0 || decoded.length > left) {
            failed_ = true;
            at_ = end_;
            return {};
        }
        at_ += decoded.length;
        return decoded.entry;
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool failed_ = false;
};

}  // namespace modbake
