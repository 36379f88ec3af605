// Damaged and crafted modules: each converts or fails with one clean error
// line, never reads outside the file, and costs time linear in its size.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <string>

#include "support/in_memory.h"
#include "support/report_support.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::Packing;
using fixture::XmBuilder;

using Outcome = fixture::Conversion;
using fixture::convertInMemory;

// The first newline must also be the last character, so a second line or text after the newline
// fails the check. Empty text already fails at the prefix, so size() - 1 can't wrap below zero.
bool isOneErrorLine(const std::string& text) {
    return text.starts_with("Error: ") && text.ends_with("\n") && text.find('\n') == text.size() - 1;
}

// Both packings are swept because a cut can fall inside packed entries or inside plain ones. The
// whole module is converted first and serves as the yardstick; the sweep itself stops one byte
// short of it.
TEST(TruncationSweep, EveryCutFailsCleanlyOrGivesTheWholeSong) {
    for (const Packing packing : {Packing::Packed, Packing::Unpacked}) {
        const Bytes whole = fixture::sweepModule(packing);
        const Outcome expected = convertInMemory(whole);
        ASSERT_TRUE(expected.converted);
        // Cuts from here on lose only trailing bytes, which the song doesn't depend on, so they
        // must give exactly the same text. A cut one byte earlier must fail.
        const std::size_t readEnd = whole.size() - fixture::kSweepTrailingBytes;
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Outcome cut = convertInMemory(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
            if (size < readEnd) {
                EXPECT_FALSE(cut.converted) << "cut at " << size;
                EXPECT_TRUE(isOneErrorLine(cut.text)) << "cut at " << size << ": " << cut.text;
            } else {
                EXPECT_TRUE(cut.converted) << "cut at " << size;
                EXPECT_EQ(cut.text, expected.text) << "cut at " << size;
            }
        }
    }
}

// Holds a function rather than the bytes, so a large module is built only when its test runs, not
// while the table is initialised.
struct CraftedCase {
    const char* name;
    Bytes (*make)();
    bool converts;
    const char* expected;  // the error line, or the start of the song source
};

void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }

// The pattern claims 256 x 65535, about 16.8 million entries, but stores seven bytes. In XM
// packing 0x83 announces a note and an instrument, so the entries are note 30 with instrument 1,
// an empty one, and note 49 with instrument 2.
Bytes manyChannels() {
    XmBuilder xm;
    xm.channels = 65535;
    xm.patterns = {fixture::rowsOf(256)};
    xm.patterns[0].rawData = Bytes{0x83, 30, 1, 0x80, 0x83, 49, 2};  // three entries, then nothing
    return xm.build();
}

Bytes manyEmptyPatterns() {
    XmBuilder xm;
    xm.patterns.assign(65535, fixture::emptyData(1));
    return xm.build();
}

// The length is patched in after building, at the start of the first pattern's header. Added to an
// offset in 32 bits it would wrap to one byte before that header, so a reader must not trust such
// a sum.
Bytes hugePatternHeaderLength() {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(4)};
    Bytes bytes = xm.build();
    fixture::putU32(bytes, fixture::patternOffset(bytes, 0), 0xFFFFFFFF);
    return bytes;
}

// Only the second pattern claims more data than is stored, so the error has to name pattern 01,
// after pattern 00 has been read.
Bytes dataPastTheEnd() {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(4), fixture::rowsOf(4)};
    xm.patterns[1].packedSize = 0xFFFF;
    return xm.build();
}

// XM counts the header size from offset 60, where the field itself lies. 60 + 0xFFFFFFFF wraps to
// 59 in 32 bits, which would look like a position inside the file.
Bytes hugeHeaderSize() {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(4)};
    Bytes bytes = xm.build();
    fixture::putU32(bytes, 60, 0xFFFFFFFF);
    return bytes;
}

// Only the last order, index 65534, names pattern 1, and the restart position points at it. It is
// the highest restart that still lies within the song.
Bytes longSong() {
    XmBuilder xm;
    xm.orders.assign(65535, 0);
    xm.orders.back() = 1;
    xm.restart = 65534;
    xm.patterns = {fixture::rowsOf(1), fixture::rowsOf(1)};
    return xm.build();
}

// These 17 bytes are enough to be recognised as XM, so the expected error speaks of a truncated
// header and not of a wrong file type.
Bytes onlyTheId() {
    const std::string id = "Extended Module: ";
    return Bytes(id.begin(), id.end());
}

// Failing cases give their complete error line, converting ones just the opening of the song
// source. The names become test names, so they must be unique and use only letters, digits and
// underscores.
const CraftedCase kCraftedCases[] = {
    {"channels_65535", manyChannels, true,
     "module\n.loop\n\tdw .p00\n\tdw 0\n\tdw .loop\n.p00\n\tdb #100,#07\n\tdb #07,#07"},
    {"patterns_65535_without_data", manyEmptyPatterns, true,
     "module\n.loop\n\tdw .p00\n\tdw 0\n\tdw .loop\n.p00\n\tdb #01,#07\n\tdb #00\n\tdb #00\n.p01\n"},
    {"pattern_header_length_ffffffff", hugePatternHeaderLength, false, "Error: Module is truncated in pattern 00\n"},
    {"packed_data_past_the_end", dataPastTheEnd, false, "Error: Module is truncated in pattern 01\n"},
    {"header_size_ffffffff", hugeHeaderSize, false, "Error: Module is truncated in its header\n"},
    {"song_length_65535", longSong, true, "module\n\tdw .p00\n"},
    {"only_the_id_text", onlyTheId, false, "Error: Module is truncated in its header\n"},
};

class CraftedModule : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedModule, ConvertsOrFailsCleanlyInLinearTime) {
    const Bytes bytes = GetParam().make();
    // The clock starts after the module is built, so only the conversion counts towards the limit.
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = convertInMemory(bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.converted, GetParam().converts);
    if (GetParam().converts) {
        EXPECT_TRUE(outcome.text.starts_with(GetParam().expected)) << outcome.text.substr(0, 200);
    } else {
        EXPECT_EQ(outcome.text, GetParam().expected);
    }
    // Linear cost: well under a second for these few hundred kilobytes, even
    // under the sanitizers; a walk per pattern or a decode per channel would
    // take minutes.
    EXPECT_LT(seconds, 5.0) << bytes.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedModule, ::testing::ValuesIn(kCraftedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report reads every damaged module as the conversion does: it fails
// with the same error line, or reports the whole song.
void expectReportAgrees(const Bytes& bytes, const std::string& what) {
    // The conversion is the reference here. A module it rejects has no song to compare, so the
    // check ends once both agree on failure; otherwise the report must carry the same song source
    // and reach its closing HTML tag.
    const Outcome outcome = convertInMemory(bytes);
    const fixture::Report report = fixture::reportInMemory(bytes);
    EXPECT_EQ(!report.error, outcome.converted) << what;
    if (!outcome.converted) return;
    EXPECT_EQ(report.songSource, outcome.text) << what;
    EXPECT_TRUE(report.text.find("\nWhat could be saved") != std::string::npos) << what;
    EXPECT_TRUE(report.html.ends_with("</body></html>\n")) << what;
}

TEST(TruncationSweep, TheReportFailsOrReportsAsTheConversionDoes) {
    for (const Packing packing : {Packing::Packed, Packing::Unpacked}) {
        const Bytes whole = fixture::sweepModule(packing);
        for (std::size_t size = 0; size < whole.size(); ++size)
            expectReportAgrees(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)),
                               "cut at " + std::to_string(size));
    }
}

TEST_P(CraftedModule, TheReportAgreesWithTheConversion) { expectReportAgrees(GetParam().make(), GetParam().name); }

// The table checks only how this song begins; here the loop label must stand directly before the
// last order, with no warning about the restart position.
TEST(CraftedModule, LongSongLoopsAtItsLastPosition) {
    const Outcome outcome = convertInMemory(longSong());
    ASSERT_TRUE(outcome.converted);
    EXPECT_NE(outcome.text.find(".loop\n\tdw .p01\n\tdw 0\n\tdw .loop\n.p00\n"), std::string::npos);
    EXPECT_EQ(outcome.warnings, "");
}

// Patterns count from 0, so the last of 65535 is 65534, or fffe in hexadecimal. Finding its block
// at the very end shows that the numbering neither wrapped nor stopped early.
TEST(CraftedModule, ManyEmptyPatternsGetABlockEach) {
    const Outcome outcome = convertInMemory(manyEmptyPatterns());
    ASSERT_TRUE(outcome.converted);
    EXPECT_TRUE(outcome.text.ends_with(".pfffe\n\tdb #01,#07\n\tdb #00\n\tdb #00\n"))
        << outcome.text.substr(outcome.text.size() - 60);
}

}  // namespace
}  // namespace modbake
