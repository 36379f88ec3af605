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
    // Every line holds at most 16 values of 4 characters ("#xx," or "#xx\n").
    std::array<char, kValuesPerLine * 4 + kLineStart.size()> line;
    for (std::size_t start = 0; start < bytes.size(); start += kValuesPerLine) {
        const std::size_t count = std::min(kValuesPerLine, bytes.size() - start);
        std::copy(kLineStart.begin(), kLineStart.end(), line.begin());
        char* at = line.data() + kLineStart.size();
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t value = bytes[start + k];
            at[0] = '#';
            at[1] = kHexDigits[value >> 4];
            at[2] = kHexDigits[value & 0xF];
            at[3] = ',';
            at += 4;
        }
        at[-1] = '\n';
        out.write(line.data(), at - line.data());
    }
}

}  // namespace modbake
