#include "song/song_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace modbake {
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

// "%2.2x": at least two lower-case hex digits, more when the value needs them.
char* appendHex(char* at, std::uint32_t value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (count == 1) digits[count++] = '0';
    while (count > 0) *at++ = digits[--count];
    return at;
}

char* append(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

void write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void writeOrderList(std::ostream& out, std::ostream& warnings, ModuleImage image, const ModuleHeader& header) {
    std::string text = "module\n";
    std::uint32_t loopPosition = header.restartPosition;
    if (loopPosition >= header.songLength) {
        char line[96];
        std::snprintf(line, sizeof line, "Warning: Restart position %2.2x is out of range, the song loops to 00\n",
                      static_cast<unsigned>(header.restartPosition));
        warnings << line;
        loopPosition = 0;
    }
    for (std::uint32_t position = 0; position < header.songLength; ++position) {
        if (position == loopPosition) text += ".loop\n";
        char line[16];
        char* at = append(line, "\tdw .p");
        at = appendHex(at, orderAt(image, position));
        *at++ = '\n';
        text.append(line, at);
    }
    text += "\tdw 0\n\tdw .loop\n";
    write(out, text);
}

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::int32_t tempoByte) {
    char text[48];
    char* at = append(text, ".p");
    at = appendHex(at, index);
    at = append(at, "\n\tdb #");
    at = appendHex(at, rowCount);
    at = append(at, ",#");
    // The tempo byte is never negative: the running tempo starts from an
    // unsigned header field and is only ever set to parameters below 32.
    at = appendHex(at, static_cast<std::uint32_t>(tempoByte));
    *at++ = '\n';
    out.write(text, at - text);
}

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kLineStart = "\tdb ";
    // Every value as it is written, "#xx,"; a line's last one ends in "\n".
    static constexpr auto kValueTexts = [] {
        std::array<std::array<char, 4>, 256> texts{};
        for (std::size_t value = 0; value < texts.size(); ++value)
            texts[value] = {'#', kHexDigits[value >> 4], kHexDigits[value & 0xF], ','};
        return texts;
    }();
    // A pattern's whole list is written at once: 16 lines of 16 values at most.
    constexpr std::size_t kLinesAtOnce = kMaxRows / kValuesPerLine;
    constexpr std::size_t kLineSize = kLineStart.size() + kValuesPerLine * 4;
    std::array<char, kLinesAtOnce * kLineSize> text;
    for (std::size_t first = 0; first < bytes.size(); first += kLinesAtOnce * kValuesPerLine) {
        const std::span<const std::uint8_t> part = bytes.subspan(first).first(
            std::min(kLinesAtOnce * kValuesPerLine, bytes.size() - first));
        char* at = text.data();
        for (std::size_t start = 0; start < part.size(); start += kValuesPerLine) {
            const std::size_t count = std::min(kValuesPerLine, part.size() - start);
            at = append(at, kLineStart);
            for (std::size_t k = 0; k < count; ++k) at = std::copy_n(kValueTexts[part[start + k]].data(), 4, at);
            at[-1] = '\n';
        }
        out.write(text.data(), at - text.data());
    }
}

}  // namespace modbake
