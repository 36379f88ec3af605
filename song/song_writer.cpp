#include "song/song_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace modbake {
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr std::string_view kRowListLineStart = "\tdb ";
constexpr char kHexDigits[] = "0123456789abcdef";

// "%2.2x": at least two lower-case hex digits, more when the value needs them.
void appendHex(std::string& text, std::uint32_t value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (count == 1) digits[count++] = '0';
    while (count > 0) text += digits[--count];
}

void write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void writeOrderList(std::ostream& out, std::span<const std::uint8_t> orders, std::uint32_t loopPosition) {
    std::string text = "module\n";
    for (std::size_t position = 0; position < orders.size(); ++position) {
        if (position == loopPosition) text += ".loop\n";
        text += "\tdw .p";
        appendHex(text, orders[position]);
        text += '\n';
    }
    text += "\tdw 0\n\tdw .loop\n";
    write(out, text);
}

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte) {
    std::string text = ".p";
    appendHex(text, index);
    text += "\n\tdb #";
    appendHex(text, rowCount);
    text += ",#";
    appendHex(text, tempoByte);
    text += '\n';
    write(out, text);
}

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes) {
    // Every byte value as it is written, "#xx" and a separator: a pattern's
    // lists are most of the song source.
    static constexpr auto kValueTexts = [] {
        std::array<std::array<char, 4>, 256> texts{};
        for (std::size_t value = 0; value < texts.size(); ++value)
            texts[value] = {'#', kHexDigits[value >> 4], kHexDigits[value & 0xF], ','};
        return texts;
    }();
    std::string text;
    text.reserve(bytes.size() * 4 + (bytes.size() / kValuesPerLine + 1) * kRowListLineStart.size());
    for (std::size_t start = 0; start < bytes.size(); start += kValuesPerLine) {
        text += kRowListLineStart;
        const std::size_t end = std::min(start + kValuesPerLine, bytes.size());
        for (std::size_t k = start; k < end; ++k) text.append(kValueTexts[bytes[k]].data(), 4);
        text.back() = '\n';  // a line's last value ends it
    }
    write(out, text);
}

void writeSong(std::ostream& out, const Song& song) {
    writeOrderList(out, song.orders, song.loopPosition);
    for (const PatternBlock& block : song.blocks) {
        writePatternHead(out, block.index, block.rowCount, block.tempoByte);
        writeRowList(out, song.tone1(block));
        writeRowList(out, song.tone2(block));
    }
}

}  // namespace modbake
