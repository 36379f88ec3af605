#include "xm/module_reader.h"

#include <string_view>

namespace modbake {
namespace {

constexpr std::string_view kIdText = "Extended Module: ";
static_assert(kIdText.size() == kIdTextSize);

// Instrument and pattern headers begin with their own size, a u32.
constexpr std::size_t kSizeFieldSize = 4;

ReadError failure(ReadFailure kind, std::uint32_t index = 0, std::uint32_t value = 0, std::uint32_t limit = 0) {
    return ReadError{kind, index, value, limit};
}

// The header fields from the version to the default tempo, as far as the
// input holds them. Each field is read at its file offset; one the input does
// not reach reads as missing.
class FixedHeader {
public:
    explicit FixedHeader(ByteView bytes) : bytes_(bytes) {}

    std::optional<std::uint16_t> u16At(std::size_t offset) const {
        ByteCursor cursor(bytes_, offset - kIdTextSize);
        const std::uint16_t value = cursor.u16();
        if (cursor.failed()) return std::nullopt;
        return value;
    }
    std::optional<std::uint32_t> u32At(std::size_t offset) const {
        ByteCursor cursor(bytes_, offset - kIdTextSize);
        const std::uint32_t value = cursor.u32();
        if (cursor.failed()) return std::nullopt;
        return value;
    }

    std::array<std::uint8_t, kNameSize> nameAt(std::size_t offset) const {
        std::array<std::uint8_t, kNameSize> name{};
        ByteCursor cursor(bytes_, offset - kIdTextSize);
        const ByteView stored = cursor.subView(kNameSize);
        std::copy(stored.begin(), stored.end(), name.begin());
        return name;
    }

private:
    ByteView bytes_;
};

// Passes over the instruments that old versions store before the patterns.
std::optional<ReadError> skipInstruments(ModuleSource& source, std::uint16_t count) {
    for (std::uint32_t index = 0; index < count; ++index) {
        ByteCursor size(source.take(kSizeFieldSize));
        const std::uint32_t headerSize = size.u32();
        if (size.failed()) return failure(ReadFailure::TruncatedInstrument, index);
        if (headerSize < kMinInstrumentHeaderSize)
            return failure(ReadFailure::InstrumentHeaderTooShort, index, headerSize, kMinInstrumentHeaderSize);
        ByteCursor fields(source.take(kMinInstrumentHeaderSize - kSizeFieldSize));
        fields.skip(kSampleCountOffset - kSizeFieldSize);
        const std::uint16_t sampleCount = fields.u16();
        if (fields.failed() || !source.skip(headerSize - kMinInstrumentHeaderSize) ||
            !source.skip(sampleCount * kSampleHeaderSize))
            return failure(ReadFailure::TruncatedInstrument, index);
    }
    return std::nullopt;
}

// The shortest pattern header of a version.
std::uint32_t minPatternHeaderLength(std::uint16_t version) {
    return version <= kLastShortPatternHeaderVersion ? kMinShortPatternHeaderLength : kMinPatternHeaderLength;
}

// Reads stored pattern `index`: its header, then its declared data, which
// stay valid until the source is next read.
std::optional<ReadError> readPattern(ModuleSource& source, std::uint16_t version, std::uint32_t index,
                                     StoredPattern& pattern) {
    const bool shortHeader = version <= kLastShortPatternHeaderVersion;
    const std::uint32_t minLength = minPatternHeaderLength(version);

    // The header's length and fields in one piece: the shortest header holds
    // them all, and a longer one only adds bytes that are passed over.
    ByteCursor fields(source.take(minLength));
    const std::uint32_t headerLength = fields.u32();
    if (fields.failed()) return failure(ReadFailure::TruncatedPattern, index);
    if (headerLength < minLength) return failure(ReadFailure::PatternHeaderTooShort, index, headerLength, minLength);
    fields.skip(1);  // packing type
    const std::uint32_t rowCount = shortHeader ? fields.u8() + 1u : fields.u16();
    const std::uint16_t dataSize = fields.u16();
    const bool longerHeader = headerLength > minLength;
    if (fields.failed() || (longerHeader && !source.skip(headerLength - minLength)))
        return failure(ReadFailure::TruncatedPattern, index);
    if (rowCount > kMaxRows) return failure(ReadFailure::TooManyRows, index, rowCount);
    if (rowCount == 0) return failure(ReadFailure::NoRows, index);

    pattern.rowCount = static_cast<std::uint16_t>(rowCount);
    pattern.data = source.take(dataSize);
    if (pattern.data.size() != dataSize) return failure(ReadFailure::TruncatedPattern, index);
    return std::nullopt;
}

}  // namespace

HeaderResult readModuleHeader(ModuleSource& source) {
    HeaderResult result;
    const auto fail = [&](ReadError error) {
        result.error = error;
        return result;
    };

    // The identification text comes first, so that input that is not a module
    // is refused before anything more is read.
    const ByteView id = source.take(kIdTextSize);
    if (id.size() != kIdTextSize || !std::equal(kIdText.begin(), kIdText.end(), id.begin()))
        return fail(failure(ReadFailure::NotXmModule));

    const FixedHeader fixed(source.take(kOrderTableOffset - kIdTextSize));
    const auto songLength = fixed.u16At(kSongLengthOffset);
    if (!songLength) return fail(failure(ReadFailure::TruncatedHeader));
    if (*songLength == 0) return fail(failure(ReadFailure::NoOrderPositions));
    const auto channelCount = fixed.u16At(kChannelCountOffset);
    if (!channelCount) return fail(failure(ReadFailure::TruncatedHeader));
    if (*channelCount < 2) return fail(failure(ReadFailure::TooFewChannels));
    // The default tempo is the last field before the order table.
    const auto defaultTempo = fixed.u16At(kDefaultTempoOffset);
    if (!defaultTempo) return fail(failure(ReadFailure::TruncatedHeader));

    ModuleHeader& header = result.header;
    header.moduleName = fixed.nameAt(kModuleNameOffset);
    header.trackerName = fixed.nameAt(kTrackerNameOffset);
    header.version = *fixed.u16At(kVersionOffset);
    header.headerSize = *fixed.u32At(kHeaderSizeOffset);
    header.songLength = *songLength;
    header.restartPosition = *fixed.u16At(kRestartPositionOffset);
    header.channelCount = *channelCount;
    header.patternCount = *fixed.u16At(kPatternCountOffset);
    header.instrumentCount = *fixed.u16At(kInstrumentCountOffset);
    header.defaultTempo = *defaultTempo;
    // Read after the checks, so that they are made as before; the order
    // table that follows it is checked below.
    header.defaultBpm = fixed.u16At(kDefaultBpmOffset).value_or(0);

    // The order table is part of the header, so a header too small for the
    // song's order list would have its patterns overlap the list.
    if (header.headerSize < kFixedHeaderSize + header.songLength)
        return fail(failure(ReadFailure::HeaderTooSmall, 0, header.headerSize, header.songLength));
    const ByteView orders = source.take(header.songLength);
    if (orders.size() != header.songLength) return fail(failure(ReadFailure::TruncatedOrderTable));
    result.orders.assign(orders.begin(), orders.end());
    if (!source.skip(header.headerSize - kFixedHeaderSize - header.songLength))
        return fail(failure(ReadFailure::TruncatedHeader));
    return result;
}

std::optional<ReadError> readModule(ModuleSource& source, PatternSink& sink) {
    const HeaderResult header = readModuleHeader(source);
    if (header.error) return header.error;
    const std::uint16_t version = header.header.version;
    if (version <= kLastInstrumentsFirstVersion) {
        if (const auto error = skipInstruments(source, header.header.instrumentCount)) return error;
    }
    sink.beginModule(header.header, header.orders);
    for (std::uint32_t index = 0; index < header.header.patternCount; ++index) {
        StoredPattern pattern;
        if (const auto error = readPattern(source, version, index, pattern)) return error;
        sink.takePattern(index, pattern);
    }
    return std::nullopt;
}

}  // namespace modbake
