/*
 * Checks the assembly text of a song, mostly as exact strings with their tabs and line ends. Order
 * lists, pattern heads and row lists are written to a string stream from values made by hand,
 * without a module. Two tests start from built modules and go through convertModule instead, one
 * for a long order list and one for the predicted size of the whole source.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "song/convert.h"
#include "song/song_writer.h"
#include "support/printers.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::XmBuilder;

struct OrderCase {
    const char* name;
    Bytes orders;
    std::uint32_t loopPosition;
    const char* expected;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of OrderCase; a
// failing case is then shown by its name.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class WriteOrderList : public ::testing::TestWithParam<OrderCase> {};

TEST_P(WriteOrderList, WritesLabelsWordsAndTerminator) {
    std::ostringstream out;
    writeOrderList(out, GetParam().orders, GetParam().loopPosition);
    EXPECT_EQ(out.str(), GetParam().expected);
}

// The .loop label stands just before the word of the loop position, and the word after the closing
// 0 points back to it: orders 0, 1, 0 with loop 1 put the label before .p01.
const OrderCase kOrderCases[] = {
    {"loop_in_the_middle", {0, 1, 0}, 1, "module\n\tdw .p00\n.loop\n\tdw .p01\n\tdw .p00\n\tdw 0\n\tdw .loop\n"},
    {"loop_at_0", {0x1f, 0xff}, 0, "module\n.loop\n\tdw .p1f\n\tdw .pff\n\tdw 0\n\tdw .loop\n"},
    {"loop_at_last_position", {2, 3}, 1, "module\n\tdw .p02\n.loop\n\tdw .p03\n\tdw 0\n\tdw .loop\n"},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WriteOrderList, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteOrderList, ReadsPositionsPastTheStandardTable) {
    XmBuilder xm;
    // The standard XM table has 256 entries, so positions 256 and 257 lie past it; the loop is put
    // on the last one.
    xm.orders.assign(258, 0);
    xm.orders[257] = 0x42;
    xm.restart = 257;
    const Bytes bytes = xm.build();
    const SongResult result = convertModule(ByteView(bytes.data(), bytes.size()));
    ASSERT_FALSE(result.error);
    const Song& song = result.song;
    std::ostringstream out;
    writeOrderList(out, song.orders, song.loopPosition);
    EXPECT_TRUE(out.str().ends_with(".loop\n\tdw .p42\n\tdw 0\n\tdw .loop\n")) << out.str();
    // Pattern 00 is ordered 257 times but warned of once.
    EXPECT_EQ(song.warnings,
              (std::vector<Warning>{{.kind = WarningKind::MissingPattern, .pattern = 0x00, .rowCount = 64},
                                    {.kind = WarningKind::MissingPattern, .pattern = 0x42, .rowCount = 64}}));
}

struct HeadCase {
    std::uint32_t index;
    std::uint32_t rows;
    std::uint32_t tempoByte;
    const char* expected;
};

// Numbers take at least two hex digits and grow where needed; nothing is cut to a byte here, so
// 256 rows give #100.
TEST(WritePatternHead, WritesLabelAndHeadLine) {
    const HeadCase cases[] = {
        {0, 16, 7, ".p00\n\tdb #10,#07\n"},
        {0x1f, 0, 1, ".p1f\n\tdb #00,#01\n"},
        {5, 256, 0x100, ".p05\n\tdb #100,#100\n"},
        {256, 64, 0x12d, ".p100\n\tdb #40,#12d\n"},
        {0xffff, 1, 0x10000, ".pffff\n\tdb #01,#10000\n"},
    };
    for (const HeadCase& c : cases) {
        std::ostringstream out;
        writePatternHead(out, c.index, c.rows, c.tempoByte);
        EXPECT_EQ(out.str(), c.expected);
    }
}

std::vector<std::uint8_t> counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // The values wrap as bytes: the 16th is ff and the 17th 00, which also tests the padding zero.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xf0});
    return bytes;
}

TEST(WriteRowList, WritesSixteenValuesToALine) {
    const struct {
        std::size_t count;
        const char* expected;
    } cases[] = {
        {0, ""},
        {1, "\tdb #f0\n"},
        {3, "\tdb #f0,#f1,#f2\n"},
        {16, "\tdb #f0,#f1,#f2,#f3,#f4,#f5,#f6,#f7,#f8,#f9,#fa,#fb,#fc,#fd,#fe,#ff\n"},
        {17, "\tdb #f0,#f1,#f2,#f3,#f4,#f5,#f6,#f7,#f8,#f9,#fa,#fb,#fc,#fd,#fe,#ff\n\tdb #00\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        const auto bytes = counting(c.count);
        writeRowList(out, bytes);
        EXPECT_EQ(out.str(), c.expected) << c.count << " values";
    }
}

TEST(WriteRowList, LongListsHaveFullLinesAndNoTrailingComma) {
    for (std::size_t count : {32u, 255u, 256u, 257u, 600u}) {
        std::ostringstream out;
        writeRowList(out, counting(count));
        const std::string text = out.str();
        std::size_t lines = 0;
        std::size_t values = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line); ++lines) {
            ASSERT_TRUE(line.starts_with("\tdb #")) << line;
            ASSERT_NE(line.back(), ',') << line;
            const std::size_t onLine = static_cast<std::size_t>(std::count(line.begin(), line.end(), '#'));
            EXPECT_LE(onLine, 16u);
            values += onLine;
        }
        EXPECT_EQ(values, count);
        // Rounded up: 257 values take (257 + 15) / 16 = 17 lines, the last with one value.
        EXPECT_EQ(lines, (count + 15) / 16);
        // getline drops the line ends, so the last one is looked for in the text itself.
        EXPECT_EQ(text.back(), '\n');
    }
}

// The report sets its page's limit by the song source's size, worked out
// without writing it: it must be what writeSong writes, on every whole song
// (positions and blocks with one-, two- and three-digit numbers, a loop
// anywhere, tempo bytes past a byte).
TEST(SongSourceSize, IsWhatWriteSongWrites) {
    for (const fixture::WholeSong& whole : fixture::wholeSongs()) {
        const Bytes bytes = whole.xm.build();
        const SongResult converted = convertModule(ByteView(bytes.data(), bytes.size()));
        ASSERT_FALSE(converted.error) << whole.name;
        std::ostringstream text;
        writeSong(text, converted.song);
        EXPECT_EQ(songSourceSize(converted.song), text.str().size()) << whole.name;
    }
}

}  // namespace
}  // namespace modbake
