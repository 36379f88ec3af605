// Decodes a stored pattern's entries, packed or unpacked, one at a time from
// its declared data, through one path that never reads past the data's end.
//
// An entry whose first byte has bit 7 set is packed: that byte is a flag byte
// followed by the fields whose bits are set (bit 0 note, 1 instrument, 2
// volume, 3 effect type, 4 effect parameter), one byte each. Otherwise the
// entry is five bytes: note, instrument, volume, effect type, effect
// parameter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xm/byte_cursor.h"

namespace modbake {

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
// every entry after it. Each entry's own length is checked against what is
// left before any of its bytes is read, so every read lies between `at_` and
// `end_`.
class EntryReader {
public:
    explicit EntryReader(ByteView data) : at_(data.data()), end_(data.data() + data.size()) {}

    PatternEntry next() {
        using namespace entry_format;
        const auto left = static_cast<std::size_t>(end_ - at_);
        if (left == 0) return cutShort();
        const std::uint8_t first = *at_;
        // Most entries of a real module are empty, the flag byte alone:
        // telling them apart first spares them the table of forms.
        if (first == kEmptyEntry) {
            ++at_;
            return {};
        }
        const std::size_t length = first & kPackedFlag ? kLengths[first] : kUnpackedSize;
        if (length > left) return cutShort();
        const PatternEntry entry = decode(at_);
        at_ += length;
        return entry;
    }

    // True once the data are used up: every entry from here on reads as
    // empty, so the rest of the pattern's rows are known without reading.
    [[nodiscard]] bool ended() const { return at_ == end_; }

    // True once an entry ran past the end of the data.
    [[nodiscard]] bool failed() const { return failed_; }

private:
    // Decodes the entry at `bytes`, whose whole length lies in the data: a
    // packed entry's fields all lie within its length, and a field it does
    // not store is read from its flag byte and masked away.
    static PatternEntry decode(const std::uint8_t* bytes) {
        using namespace entry_format;
        if (!(bytes[0] & kPackedFlag)) {
            // Unpacked: note, instrument, volume, effect type, effect parameter.
            return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
        }
        const Form& form = kForms[bytes[0]];
        const auto field = [&](std::size_t k) {
            return static_cast<std::uint8_t>(bytes[form.offsets[k]] & form.masks[k]);
        };
        return {field(0), field(1), field(2), field(3), field(4)};
    }

    // An entry longer than what is left was cut off: it and all after it are
    // empty.
    PatternEntry cutShort() {
        failed_ = true;
        at_ = end_;
        return {};
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool failed_ = false;
};

}  // namespace modbake
