#include "xm/module_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace modbake {
namespace {

constexpr std::string_view kIdText = "Extended Module: ";
static_assert(kIdText.size() == kIdTextSize);

constexpr std::size_t kSongLengthOffset = 64;
constexpr std::size_t kChannelCountOffset = 68;

std::optional<std::uint16_t> u16At(ModuleImage image, std::size_t offset) {
    ByteCursor cursor(image, offset);
    const std::uint16_t value = cursor.u16();
    if (cursor.failed()) return std::nullopt;
    return value;
}

ReadError failure(ReadFailure kind, std::uint32_t pattern = 0, std::uint32_t value = 0) {
    return ReadError{kind, pattern, value, 0};
}

}  // namespace

std::string errorText(const ReadError& error) {
    std::array<char, 160> line{};
    switch (error.failure) {
        case ReadFailure::NotXmModule:
            return "Error: Not XM module\n";
        case ReadFailure::NoOrderPositions:
            return "Error: Module should have at least one order position\n";
        case ReadFailure::TooFewChannels:
            return "Error: Module should have at least two channels\n";
        case ReadFailure::TruncatedHeader:
            return "Error: Module is truncated in its header\n";
        case ReadFailure::HeaderTooSmall:
            std::snprintf(line.data(), line.size(), "Error: Header size %u is too small for %u order positions\n",
                          error.value, error.orderPositions);
            break;
        case ReadFailure::TruncatedOrderTable:
            return "Error: Module is truncated in its order table\n";
        case ReadFailure::TruncatedPattern:
            std::snprintf(line.data(), line.size(), "Error: Module is truncated in pattern %2.2x\n", error.pattern);
            break;
        case ReadFailure::PatternHeaderTooShort:
            std::snprintf(line.data(), line.size(),
                          "Error: Pattern %2.2x has a header length of %u, it must be at least 9\n", error.pattern,
                          error.value);
            break;
        case ReadFailure::TooManyRows:
            std::snprintf(line.data(), line.size(), "Error: Pattern %2.2x has %u rows, more than 256\n",
                          error.pattern, error.value);
            break;
    }
    return line.data();
}

HeaderResult readModuleHeader(ModuleImage image) {
    HeaderResult result;
    const auto fail = [&](ReadError error) {
        result.error = error;
        return result;
    };

    if (image.size() < kIdTextSize || !std::equal(kIdText.begin(), kIdText.end(), image.begin()))
        return fail(failure(ReadFailure::NotXmModule));

    const auto songLength = u16At(image, kSongLengthOffset);
    if (!songLength) return fail(failure(ReadFailure::TruncatedHeader));
    if (*songLength == 0) return fail(failure(ReadFailure::NoOrderPositions));

    const auto channelCount = u16At(image, kChannelCountOffset);
    if (!channelCount) return fail(failure(ReadFailure::TruncatedHeader));
    if (*channelCount < 2) return fail(failure(ReadFailure::TooFewChannels));

    ByteCursor cursor(image, kHeaderSizeOffset);
    ModuleHeader& header = result.header;
    header.headerSize = cursor.u32();
    header.songLength = cursor.u16();
    header.restartPosition = cursor.u16();
    header.channelCount = cursor.u16();
    header.patternCount = cursor.u16();
    cursor.skip(4);  // instruments, flags
    header.defaultTempo = cursor.u16();
    if (cursor.failed()) return fail(failure(ReadFailure::TruncatedHeader));

    // The order table is part of the header, so a header too small for the
    // song's order list would have its patterns overlap the list.
    if (header.headerSize < kFixedHeaderSize + header.songLength) {
        ReadError error = failure(ReadFailure::HeaderTooSmall, 0, header.headerSize);
        error.orderPositions = header.songLength;
        return fail(error);
    }
    if (header.songLength > image.size() - kOrderTableOffset)
        return fail(failure(ReadFailure::TruncatedOrderTable));
    return result;
}

ModuleResult readModule(ModuleImage image) {
    ModuleResult result;
    HeaderResult headerResult = readModuleHeader(image);
    if (headerResult.error) {
        result.error = headerResult.error;
        return result;
    }
    Module& module = result.module;
    module.image = image;
    module.header = headerResult.header;
    module.patterns.reserve(module.header.patternCount);

    const auto fail = [&](ReadError error) {
        result.error = error;
        module.patterns.clear();
        return result;
    };

    // 64-bit positions: a header size or pattern length near 4 GiB must not wrap.
    std::uint64_t position = std::uint64_t{kHeaderSizeOffset} + module.header.headerSize;
    for (std::uint32_t index = 0; index < module.header.patternCount; ++index) {
        if (position > image.size()) return fail(failure(ReadFailure::TruncatedPattern, index));
        ByteCursor cursor(image, static_cast<std::size_t>(position));
        const std::uint32_t headerLength = cursor.u32();
        if (cursor.failed()) return fail(failure(ReadFailure::TruncatedPattern, index));
        if (headerLength < kMinPatternHeaderLength)
            return fail(failure(ReadFailure::PatternHeaderTooShort, index, headerLength));
        if (headerLength > image.size() - position) return fail(failure(ReadFailure::TruncatedPattern, index));
        cursor.skip(1);  // packing type
        const std::uint16_t rowCount = cursor.u16();
        const std::uint16_t dataSize = cursor.u16();
        if (rowCount > kMaxRows) return fail(failure(ReadFailure::TooManyRows, index, rowCount));

        const std::uint64_t dataOffset = position + headerLength;
        if (dataSize > image.size() - dataOffset) return fail(failure(ReadFailure::TruncatedPattern, index));
        module.patterns.push_back({static_cast<std::size_t>(dataOffset), rowCount, dataSize});
        position = dataOffset + dataSize;
    }
    return result;
}

std::uint8_t orderAt(ModuleImage image, std::size_t position) {
    ByteCursor cursor(image, kOrderTableOffset + position);
    return cursor.u8();
}

}  // namespace modbake
