#include "song/song_writer.h"

#include <cstdio>
#include <string>

namespace modbake {
namespace {

constexpr std::size_t kValuesPerLine = 16;

// "%2.2x": at least two lower-case hex digits, more when the value needs them.
void appendHex(std::string& text, std::uint32_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (count == 1) digits[count++] = '0';
    while (count > 0) text.push_back(digits[--count]);
}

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
        text += "\tdw .p";
        appendHex(text, orderAt(image, position));
        text += '\n';
    }
    text += "\tdw 0\n\tdw .loop\n";
    write(out, text);
}

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::int32_t tempoByte) {
    std::string text = ".p";
    appendHex(text, index);
    text += "\n\tdb #";
    appendHex(text, rowCount);
    text += ",#";
    // The tempo byte is never negative: the running tempo starts from an
    // unsigned header field and is only ever set to parameters below 32.
    appendHex(text, static_cast<std::uint32_t>(tempoByte));
    text += '\n';
    write(out, text);
}

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 4 + (bytes.size() / kValuesPerLine + 1) * 4);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (k % kValuesPerLine == 0) text += "\tdb ";
        text += '#';
        appendHex(text, bytes[k]);
        const bool endsLine = k % kValuesPerLine == kValuesPerLine - 1 || k + 1 == bytes.size();
        text += endsLine ? '\n' : ',';
    }
    write(out, text);
}

}  // namespace modbake
