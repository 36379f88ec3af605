#include "song/song_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "song/numbers.h"

namespace modbake {
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr std::string_view kRowListLineStart = "\tdb ";
// A row byte as it is written: "#xx" and the separator after it.
constexpr std::size_t kValueTextSize = 4;
// The song's text is put together in pieces of about this size, each written
// with one call: a song of many small blocks would otherwise cost a call and
// an allocation for every line.
constexpr std::size_t kTextPiece = 1 << 16;
// A block's label and head line, ".pN\n\tdb #N,#N\n", with three numbers of
// 32 bits, eight digits each at most.
constexpr std::size_t kLongestHead = 11 + 3 * 8;
// The text of the largest block: its label and head, and two lists of 256
// rows, 16 lines of "\tdb " and 16 values of "#xx," each.
constexpr std::size_t kLinesOfLongestList = 16;
constexpr std::size_t kLargestBlockText =
    kLongestHead + 2 * kLinesOfLongestList * (kRowListLineStart.size() + kValuesPerLine * kValueTextSize);

void write(std::ostream& out, const char* text, std::size_t size) {
    out.write(text, static_cast<std::streamsize>(size));
}

void write(std::ostream& out, const std::string& text) { write(out, text.data(), text.size()); }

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

// Writes the block's label and head line at `at`, which has room for
// kLongestHead characters, and gives where they end.
char* putPatternHead(char* at, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte) {
    const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
    put(".p");
    at = putHex(at, index);
    put("\n\tdb #");
    at = putHex(at, rowCount);
    put(",#");
    at = putHex(at, tempoByte);
    put("\n");
    return at;
}

// The size of the row list of `count` bytes: a line start for each sixteen,
// and each value with the separator or line end after it.
std::size_t rowListSize(std::size_t count) {
    const std::size_t lines = (count + kValuesPerLine - 1) / kValuesPerLine;
    return lines * kRowListLineStart.size() + count * kValueTextSize;
}

// Writes the row list of `bytes` at `at`, which has room for rowListSize of
// them, and gives where it ends. A pattern's lists are most of the song
// source, so each value is copied whole from a table through a pointer,
// rather than appended to a string a piece at a time with a check of its
// room for each.
char* putRowList(char* at, std::span<const std::uint8_t> bytes) {
    // Every byte value as it is written, made once.
    static const auto kValueTexts = [] {
        std::array<std::array<char, kValueTextSize>, 256> texts{};
        for (std::size_t value = 0; value < texts.size(); ++value) {
            const std::string digits = hex(value);
            texts[value] = {'#', digits[0], digits[1], ','};
        }
        return texts;
    }();
    for (std::size_t start = 0; start < bytes.size(); start += kValuesPerLine) {
        const std::size_t count = std::min(kValuesPerLine, bytes.size() - start);
        at = std::copy(kRowListLineStart.begin(), kRowListLineStart.end(), at);
        // Each value's place is worked out from the line's start, so that
        // the copies do not wait on one another.
        for (std::size_t k = 0; k < count; ++k)
            std::memcpy(at + k * kValueTextSize, kValueTexts[bytes[start + k]].data(), kValueTextSize);
        at += count * kValueTextSize;
        at[-1] = '\n';  // a line's last value ends it
    }
    return at;
}

// A stream as a sink.
class StreamSink final : public TextSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    void write(std::string_view text) override { modbake::write(out_, text.data(), text.size()); }

private:
    std::ostream& out_;
};

// The song's text as it is put together: a buffer of fixed size, filled a
// block at a time and written out whenever a piece is full. The buffer is
// left uninitialised, as every byte of it is written before it is read; it
// is made with new[] rather than make_unique_for_overwrite, which the
// libc++ of some toolchains (emscripten's) lacks.
class SongText {
public:
    explicit SongText(TextSink& out) : out_(out), buffer_(new char[kTextPiece + kLargestBlockText]) {}

    void append(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {  // the order list may be longer than a piece
            const std::size_t part = std::min(text.size() - done, kTextPiece + kLargestBlockText - used_);
            std::memcpy(buffer_.get() + used_, text.data() + done, part);
            used_ += part;
            done += part;
            if (used_ >= kTextPiece) flush();
        }
    }

    // Room for a block's text, written through the pointer: there is always
    // room for the largest.
    char* room() { return buffer_.get() + used_; }
    void appended(const char* end) {
        used_ = static_cast<std::size_t>(end - buffer_.get());
        if (used_ >= kTextPiece) flush();
    }

    void flush() {
        out_.write(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

private:
    TextSink& out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace

void writeOrderList(std::ostream& out, std::span<const std::uint8_t> orders, std::uint32_t loopPosition) {
    std::string text;
    appendOrderList(text, orders, loopPosition);
    write(out, text);
}

void writePatternHead(std::ostream& out, std::uint32_t index, std::uint32_t rowCount, std::uint32_t tempoByte) {
    std::array<char, kLongestHead> text;
    write(out, text.data(),
          static_cast<std::size_t>(putPatternHead(text.data(), index, rowCount, tempoByte) - text.data()));
}

void writeRowList(std::ostream& out, std::span<const std::uint8_t> bytes) {
    std::string text(rowListSize(bytes.size()), '\0');
    putRowList(text.data(), bytes);
    write(out, text);
}

void writeSong(std::ostream& out, const Song& song) {
    StreamSink sink(out);
    writeSong(sink, song);
}

std::uint64_t songSourceSize(const Song& song) {
    constexpr std::string_view kModuleLine = "module\n";
    constexpr std::string_view kLoopLine = ".loop\n";
    constexpr std::string_view kOrderLineStart = "\tdw .p";  // then the number and a line end
    constexpr std::string_view kTerminator = "\tdw 0\n\tdw .loop\n";
    constexpr std::string_view kHeadText = ".p\n\tdb #,#\n";  // around the head's three numbers
    std::uint64_t size = kModuleLine.size() + kTerminator.size();
    for (std::size_t position = 0; position < song.orders.size(); ++position) {
        if (position == song.loopPosition) size += kLoopLine.size();
        size += kOrderLineStart.size() + hexDigits(song.orders[position]) + 1;
    }
    for (const PatternBlock& block : song.blocks)
        size += kHeadText.size() + hexDigits(block.index) + hexDigits(block.rowCount) + hexDigits(block.tempoByte) +
                2 * rowListSize(block.rowCount);
    return size;
}

void writeSong(TextSink& out, const Song& song) {
    SongText text(out);
    std::string orderList;
    appendOrderList(orderList, song.orders, song.loopPosition);
    text.append(orderList);
    for (const PatternBlock& block : song.blocks) {
        char* at = putPatternHead(text.room(), block.index, block.rowCount, block.tempoByte);
        at = putRowList(at, song.tone1(block));
        at = putRowList(at, song.tone2(block));
        text.appended(at);
    }
    text.flush();
}

}  // namespace modbake
