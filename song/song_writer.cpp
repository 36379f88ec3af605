#include "song/song_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "song/numbers.h"

namespace modbake {
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr std::string_view kRowListLineStart = "\tdb ";
// The song's text is put together in pieces of about this size, each written
// with one call: a song of many small blocks would otherwise cost a call and
// an allocation for every line.
constexpr std::size_t kTextPiece = 1 << 16;
// The text of the largest block: its label and head, and two lists of 256
// rows, 16 lines of "\tdb " and 16 values of "#xx," each.
constexpr std::size_t kLargestBlockText = 32 + 2 * 16 * (4 + 16 * 4);

void write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void appendOrderList(std::string& text, std::span<const std::uint8_t> orders, std::uint32_t loopPosition) {
    text += "module\n";
    for (std::size_t position = 0; position < orders.size(); ++position) {
        if (position == loopPosition) text += ".loop\n";
        text += "\tdw .p";
        appendHex(text, orders[position]);
        text += '\n';
    }
    text += "\tdw 0\n\tdw .loop\n";
}

void appendPatternHead(std::string& text, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte) {
    text += ".p";
    appendHex(text, index);
    text += "\n\tdb #";
    appendHex(text, rowCount);
    text += ",#";
    appendHex(text, tempoByte);
    text += '\n';
}

void appendRowList(std::string& text, std::span<const std::uint8_t> bytes) {
    // Every byte value as it is written, "#xx" and a separator, made once: a
    // pattern's lists are most of the song source.
    static const auto kValueTexts = [] {
        std::array<std::array<char, 4>, 256> texts{};
        for (std::size_t value = 0; value < texts.size(); ++value) {
            const std::string digits = hex(value);
            texts[value] = {'#', digits[0], digits[1], ','};
        }
        return texts;
    }();
    for (std::size_t start = 0; start < bytes.size(); start += kValuesPerLine) {
        text += kRowListLineStart;
        const std::size_t end = std::min(start + kValuesPerLine, bytes.size());
        for (std::size_t k = start; k < end; ++k) text.append(kValueTexts[bytes[k]].data(), 4);
        text.back() = '\n';  // a line's last value ends it
    }
}

}  // namespace

void writeOrderList(std::ostream& out, std::span<const std::uint8_t> orders, std::uint32_t loopPosition) {
    std::string text;
    appendOrderList(text, orders, loopPosition);
    write(out, text);
}

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte) {
    std::string text;
    appendPatternHead(text, index, rowCount, tempoByte);
    write(out, text);
}

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes) {
    std::string text;
    appendRowList(text, bytes);
    write(out, text);
}

void writeSong(std::ostream& out, const Song& song) {
    std::string text;
    text.reserve(kTextPiece + kLargestBlockText);
    appendOrderList(text, song.orders, song.loopPosition);
    for (const PatternBlock& block : song.blocks) {
        appendPatternHead(text, block.index, block.rowCount, block.tempoByte);
        appendRowList(text, song.tone1(block));
        appendRowList(text, song.tone2(block));
        if (text.size() >= kTextPiece) {
            write(out, text);
            text.clear();
        }
    }
    write(out, text);
}

}  // namespace modbake
