/*
 * Builds XM module bytes from a description, with odd or damaged layouts on request. build appends
 * the parts in file order and has encodePatternData turn each pattern's cells into entries. Sizes
 * and counts follow the described content unless an override is set, and overriding a count or a
 * packed size changes the stored number alone. patternOffset finds a pattern in finished bytes,
 * and the put functions overwrite values in place.
 */
#include "support/xm_builder.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace modbake::fixture {
namespace {

constexpr std::string_view kIdText = "Extended Module: ";
// The size field itself, four bytes, and the eight 16-bit fields after it; the order table
// follows.
constexpr std::size_t kFixedHeader = 20;
constexpr std::size_t kStandardOrderTable = 256;

void appendU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendU32(Bytes& bytes, std::uint32_t value) {
    appendU16(bytes, static_cast<std::uint16_t>(value));
    appendU16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void appendText(Bytes& bytes, std::string_view text, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) bytes.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
}

// Appends one entry; `storedFields`, if given, are the fields it stores in
// place of those `packing` gives.
void appendCell(Bytes& bytes, const Cell& cell, Packing packing, std::optional<std::uint8_t> storedFields) {
    constexpr std::uint8_t kPackedFlag = 0x80;
    constexpr std::uint8_t kEveryField = 0x1f;
    const std::uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effectType, cell.effectParameter};
    std::uint8_t flags = kPackedFlag;
    for (int bit = 0; bit < 5; ++bit) {
        // Bit 2 is the volume, so AllButVolume gives flags 0x9B. Packed and Shortest leave out
        // zero fields: a note with an instrument gives 0x83 and two bytes, an empty entry the
        // single byte 0x80.
        const bool stored = packing == Packing::AllFields || (packing == Packing::AllButVolume && bit != 2) ||
                            ((packing == Packing::Packed || packing == Packing::Shortest) && fields[bit] != 0);
        if (stored) flags = static_cast<std::uint8_t>(flags | (1 << bit));
    }
    if (storedFields) flags = static_cast<std::uint8_t>(kPackedFlag | *storedFields);
    // An entry with all five fields takes six bytes when packed and five without the flag byte.
    // Unpacked goes this way whatever storedFields says, Shortest when the flags come to 0x9F.
    if (packing == Packing::Unpacked || (packing == Packing::Shortest && flags == (kPackedFlag | kEveryField))) {
        bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
        return;
    }
    bytes.push_back(flags);
    for (int bit = 0; bit < 5; ++bit)
        if (flags & (1 << bit)) bytes.push_back(fields[bit]);
}

void appendInstrument(Bytes& bytes, const InstrumentSpec& instrument) {
    constexpr std::size_t kSampleCountAt = 27;
    constexpr std::size_t kSampleHeaderSizeAt = 29;
    constexpr std::uint32_t kSampleHeaderSize = 40;
    const std::size_t start = bytes.size();
    appendU32(bytes, instrument.headerSize);
    // Room for at least 29 bytes lets the sample count be written even for a shorter header; the
    // resize below then cuts back to headerSize.
    bytes.resize(start + std::max<std::size_t>(instrument.headerSize, kSampleCountAt + 2), 0);
    putU16(bytes, start + kSampleCountAt, instrument.samples);
    if (instrument.headerSize >= kSampleHeaderSizeAt + 4) putU32(bytes, start + kSampleHeaderSizeAt, kSampleHeaderSize);
    bytes.resize(start + instrument.headerSize);  // a header below 29 bytes is cut short, as damaged files are
    for (std::uint16_t sample = 0; sample < instrument.samples; ++sample) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kSampleHeaderSize, 0);
        bytes[at + 12] = 0x40;  // volume
    }
}

}  // namespace

// Entries go row by row, channel by channel within a row, and a place without a cell still gets an
// empty entry, so that later ones keep their place. rawData replaces all of this, whatever the
// packing.
Bytes encodePatternData(const PatternSpec& pattern, std::uint16_t channels, Packing packing) {
    if (pattern.rawData) return *pattern.rawData;
    Bytes data;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            const auto found = pattern.cells.find({row, channel});
            const auto stored = pattern.storedFields.find({row, channel});
            appendCell(data, found == pattern.cells.end() ? Cell{} : found->second, packing,
                       stored == pattern.storedFields.end() ? std::nullopt : std::optional(stored->second));
        }
    }
    return data;
}

Bytes XmBuilder::build(Packing packing) const {
    Bytes bytes;
    appendText(bytes, kIdText, kIdText.size());
    appendText(bytes, "modbake test", 20);
    bytes.push_back(0x1A);
    appendText(bytes, trackerName, 20);
    appendU16(bytes, version);
    const std::size_t tableSize = std::max(kStandardOrderTable, orders.size());
    // Without an override this is 276 for up to 256 orders. A smaller override shortens the table
    // and may cut orders off.
    const std::uint32_t size = headerSize.value_or(static_cast<std::uint32_t>(kFixedHeader + tableSize));
    appendU32(bytes, size);
    appendU16(bytes, songLength.value_or(static_cast<std::uint16_t>(orders.size())));
    appendU16(bytes, restart);
    appendU16(bytes, channels);
    appendU16(bytes, patternCount.value_or(static_cast<std::uint16_t>(patterns.size())));
    appendU16(bytes, static_cast<std::uint16_t>(instruments.size()));
    appendU16(bytes, 1);  // flags: linear frequency table
    appendU16(bytes, defaultTempo);
    appendU16(bytes, defaultBpm);
    // Below 20 the subtraction would wrap to a huge count, so the table is left empty; the fixed
    // fields are written whole all the same.
    const std::size_t tableBytes = size > kFixedHeader ? size - kFixedHeader : 0;
    for (std::size_t k = 0; k < tableBytes; ++k) bytes.push_back(k < orders.size() ? orders[k] : 0);

    // Up to version 1.03 the instruments stand before the patterns, later after them.
    const bool instrumentsFirst = version <= 0x0103;
    if (instrumentsFirst)
        for (const InstrumentSpec& instrument : instruments) appendInstrument(bytes, instrument);
    for (const PatternSpec& pattern : patterns) {
        const Bytes data = encodePatternData(pattern, channels, packing);
        const std::size_t start = bytes.size();
        // The row count takes one byte up to version 1.02 and two after it, hence 8 or 9.
        const std::uint32_t headerLength = pattern.headerLength.value_or(version <= 0x0102 ? 8 : 9);
        appendU32(bytes, headerLength);
        bytes.push_back(0);  // packing type
        if (version <= 0x0102) {
            // Stored less one, so that 256 rows fit the byte as 255.
            bytes.push_back(static_cast<std::uint8_t>(pattern.rows - 1));
        } else {
            appendU16(bytes, pattern.rows);
        }
        appendU16(bytes, pattern.packedSize.value_or(static_cast<std::uint16_t>(data.size())));
        while (bytes.size() < start + headerLength) bytes.push_back(0);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    if (!instrumentsFirst)
        for (const InstrumentSpec& instrument : instruments) appendInstrument(bytes, instrument);
    return bytes;
}

// at() throws for an offset past the end, so a value can only replace bytes that exist.
void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    putU16(bytes, offset, static_cast<std::uint16_t>(value));
    putU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Needs the patterns straight after the header and the data size at byte 7 of each pattern header,
// as build lays them out for versions past 1.03.
std::size_t patternOffset(const Bytes& bytes, std::size_t index) {
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 |
               std::uint32_t{bytes.at(at + 2)} << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
    };
    // The header size field lies at 60, after 17 + 20 + 1 + 20 + 2 bytes, and counts from itself:
    // a size of 276 puts pattern 0 at 336.
    std::size_t position = 60 + u32(60);
    for (std::size_t k = 0; k < index; ++k)
        position += u32(position) + (bytes.at(position + 7) | bytes.at(position + 8) << 8);
    return position;
}

}  // namespace modbake::fixture
