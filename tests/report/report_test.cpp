// The report: its text for the whole songs, each kind of entry the player
// leaves out, the tempo it explains, what could be saved, and the size of the
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "report/facts.h"
#include "report/scan.h"
#include "support/golden.h"
#include "support/report_support.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::Cell;
using fixture::keyOff;
using fixture::rowsOf;
using fixture::speed;
using fixture::tone;
using fixture::XmBuilder;
using report::LeftOut;
using report::Place;

// The largest page the report may write for a song source of this size.
std::size_t pageLimit(std::size_t songSourceSize) {
    constexpr std::size_t kSmallestLimit = 64 * 1024;
    constexpr std::size_t kTimesTheSongSource = 10;
    return std::max(kSmallestLimit, kTimesTheSongSource * songSourceSize);
}

TEST(TextReport, OfEachWholeSongIsItsGoldenFile) {
    for (const fixture::WholeSong& song : fixture::wholeSongs()) {
        for (const fixture::Packing packing : {fixture::Packing::Packed, fixture::Packing::Unpacked}) {
            const fixture::Report report = fixture::reportInMemory(song.xm.build(packing), song.name + ".xm");
            ASSERT_FALSE(report.error) << song.name;
            EXPECT_EQ(fixture::compareWithGolden(song.name + ".report", report.text), "") << song.name;
        }
    }
}

// One entry of every kind the player leaves out, each in a row of its own,
// among entries it plays.
XmBuilder everyKindLeftOut() {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(8)};
    xm.patterns[0]
        .set(0, 0, tone(30))
        .set(0, 2, tone(40))     // a tone off the tone channels
        .set(1, 0, tone(40, 3))  // instrument 3
        .set(2, 1, tone(50, 2))  // a black key of the drum kit
        .set(3, 2, tone(49, 2))  // replaced by the next channel's drum
        .set(3, 3, tone(51, 2))
        .set(4, 0, tone(80))                 // out of range
        .set(5, 3, keyOff())                 // a key off off the tone channels
        .set(6, 1, Cell{0, 0, 0x40, 0, 0})   // the volume column
        .set(7, 2, Cell{0, 0, 0, 1, 0x20})   // portamento up
        .set(7, 3, Cell{0, 0, 0, 15, 125});  // BPM
    return xm;
}

TEST(LeftOut, EachKindIsCountedOnceAtItsPlace) {
    const Bytes bytes = everyKindLeftOut().build();
    report::EntryScan scan;
    ASSERT_FALSE(convertModule(ByteView(bytes.data(), bytes.size()), &scan).error);
    const struct {
        LeftOut kind;
        Place place;
    } expected[] = {
        {LeftOut::ToneOffToneChannels, {0, 0, 2}}, {LeftOut::OtherInstrument, {0, 1, 0}},
        {LeftOut::OffDrumKeys, {0, 2, 1}},         {LeftOut::DrumReplaced, {0, 3, 2}},
        {LeftOut::NoteOutOfRange, {0, 4, 0}},      {LeftOut::KeyOffOffToneChannels, {0, 5, 3}},
        {LeftOut::VolumeColumn, {0, 6, 1}},        {LeftOut::OtherEffect, {0, 7, 2}},
        {LeftOut::BpmEffect, {0, 7, 3}},
    };
    static_assert(std::size(expected) == static_cast<std::size_t>(LeftOut::BpmEffect) + 1);
    for (const auto& [kind, place] : expected) {
        const report::LeftOutTally& tally = scan.scan().leftOut[static_cast<std::size_t>(kind)];
        EXPECT_EQ(tally.count, 1u) << report::leftOutTitle(kind);
        ASSERT_EQ(tally.first.size(), 1u) << report::leftOutTitle(kind);
        EXPECT_EQ(tally.first[0], place) << report::leftOutTitle(kind);
    }
    const fixture::Report report = fixture::reportInMemory(bytes, "every_kind_left_out.xm");
    EXPECT_EQ(fixture::compareWithGolden("every_kind_left_out.report", report.text), "");
}

TEST(LeftOut, WhatThePlayerPlaysIsNotListed) {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(4)};
    xm.patterns[0]
        .set(0, 0, tone(24))
        .set(0, 1, tone(70))
        .set(0, 2, tone(49, 2))
        .set(1, 0, keyOff(5))    // key off on a tone channel, whatever the instrument
        .set(0, 3, speed(3))     // a speed on row 0
        .set(2, 2, tone(60, 2))  // the same drum twice in a row is one drum
        .set(2, 3, tone(60, 2))
        .set(3, 0, tone(53, 2));  // a drum on a tone channel
    const fixture::Report report = fixture::reportInMemory(xm.build());
    EXPECT_NE(report.text.find("Nothing: the player plays all that the module holds."), std::string::npos)
        << report.text;
}

TEST(LeftOut, AKindShowsItsFirstEightPlacesAndItsCount) {
    XmBuilder xm;
    xm.patterns = {rowsOf(20)};
    for (int row = 0; row < 20; ++row) xm.patterns[0].set(row, 1, Cell{0, 0, 0x30, 0, 0});
    report::EntryScan scan;
    const Bytes bytes = xm.build();
    ASSERT_FALSE(convertModule(ByteView(bytes.data(), bytes.size()), &scan).error);
    const auto& tally = scan.scan().leftOut[static_cast<std::size_t>(LeftOut::VolumeColumn)];
    EXPECT_EQ(tally.count, 20u);
    ASSERT_EQ(tally.first.size(), report::kPlacesShown);
    EXPECT_EQ(tally.first.back(), (Place{0, 7, 1}));
    const std::string text = fixture::reportInMemory(bytes).text;
    EXPECT_NE(text.find("20 volume column entries:\n    ptn:00 row:00 chn:1"), std::string::npos) << text;
    EXPECT_NE(text.find("ptn:00 row:07 chn:1, ...\n"), std::string::npos) << text;
}

struct TempoCase {
    const char* name;
    XmBuilder xm;
    std::uint32_t position;
    std::uint32_t tracker;
    std::optional<std::uint32_t> player;
    report::TempoDifference difference;
    const char* reason;  // as the text report gives it
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

std::vector<TempoCase> tempoCases() {
    XmBuilder storedOrder;
    storedOrder.orders = {1, 0};
    storedOrder.patterns = {rowsOf(4), rowsOf(4)};
    storedOrder.patterns[0].set(0, 0, speed(3));
    XmBuilder afterFirstRow;
    afterFirstRow.patterns = {rowsOf(4)};
    afterFirstRow.patterns[0].set(0, 1, speed(8)).set(2, 0, speed(4));
    XmBuilder firstRowOnly = afterFirstRow;
    firstRowOnly.patterns[0].cells.erase({2, 0});
    XmBuilder tooSlow;
    tooSlow.defaultTempo = 300;
    tooSlow.patterns = {rowsOf(4)};
    XmBuilder playOrder;  // the tracker's tempo runs on in play order
    playOrder.orders = {0, 1, 0};
    playOrder.patterns = {rowsOf(4), rowsOf(4)};
    playOrder.patterns[1].set(3, 0, speed(9));
    return {
        {"stored_order", storedOrder, 0, 6, 3, report::TempoDifference::StoredOrderCarry,
         "position 00 (pattern 01): the tempo carries over in stored order, not play order"},
        {"after_first_row", afterFirstRow, 0, 8, 4, report::TempoDifference::SetAfterFirstRow,
         "position 00 (pattern 00): the pattern sets its tempo after its first row, where the player applies the "
         "last one from row 0"},
        {"first_row_only", firstRowOnly, 0, 8, 8, report::TempoDifference::None, "  Nowhere."},
        {"out_of_range", tooSlow, 0, 300, std::nullopt, report::TempoDifference::OutOfRange,
         "position 00 (pattern 00): the tempo byte does not fit in a byte"},
        {"play_order", playOrder, 2, 9, 6, report::TempoDifference::StoredOrderCarry,
         "position 02 (pattern 00): the tempo carries over"},
    };
}

class Tempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(Tempo, TrackerAndPlayerAtAPosition) {
    const TempoCase& c = GetParam();
    const Bytes bytes = c.xm.build();
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(bytes.data(), bytes.size()), &scan);
    ASSERT_FALSE(converted.error);
    const report::Facts facts = report::gatherFacts("t.xm", scan.scan(), converted.song);
    ASSERT_LT(c.position, facts.tempos.size());
    const report::PositionTempo& tempo = facts.tempos[c.position];
    EXPECT_EQ(tempo.trackerTempo, c.tracker);
    EXPECT_EQ(tempo.playerTempo, c.player);
    EXPECT_EQ(tempo.difference, c.difference);
    const std::string text = fixture::reportInMemory(bytes).text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Tempo, ::testing::ValuesIn(tempoCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Size, CountsEveryBlockAndWhatCouldBeSaved) {
    XmBuilder xm;
    xm.orders = {0, 2, 5};
    xm.patterns = {rowsOf(4), rowsOf(8), rowsOf(4)};
    xm.patterns[0].set(1, 0, tone(30));
    xm.patterns[1].set(1, 0, tone(31));
    xm.patterns[2].set(1, 0, tone(30));  // the same block as pattern 0
    const fixture::Report report = fixture::reportInMemory(xm.build());
    // Order list 3 * 2 + 4; blocks 2 + 2 * rows: 10, 18, 10, and 130 for the missing pattern 05.
    EXPECT_EQ(report.totalBytes, 10u + 10 + 18 + 10 + 130);
    EXPECT_NE(report.text.find("Pattern 01 is stored but never in the order list: 18 bytes\n"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("Pattern 02 is the same block as pattern 00: 10 bytes\n"), std::string::npos);
    EXPECT_NE(report.text.find("Up to 28 bytes in all.\n"), std::string::npos);
}

TEST(Size, BlocksThatDifferOnlyInTempoAreNotTheSame) {
    XmBuilder xm;
    xm.orders = {0, 1};
    xm.patterns = {rowsOf(4), rowsOf(4)};
    xm.patterns[1].set(0, 0, speed(3));
    EXPECT_NE(fixture::reportInMemory(xm.build()).text.find("Nothing: every block is played"), std::string::npos);
}

TEST(Names, AreShownSafely) {
    const struct {
        std::vector<std::uint8_t> field;
        const char* shown;
    } cases[] = {
        {{'T', 'u', 'n', 'e', 0, 0}, "Tune"},
        {{'a', 0, 'b', ' ', ' '}, "a b"},
        {{'<', 0x1b, '[', '2', 'J', 0xe9, 0x7f}, "<?[2J??"},
        {{0, 0, 0}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(report::printableName(c.field), c.shown);

    XmBuilder xm;
    xm.patterns = {rowsOf(2)};
    Bytes bytes = xm.build();
    const std::string name = "<b>&\"x\"\x1b[31m";
    std::copy(name.begin(), name.end(), bytes.begin() + 17);
    const fixture::Report report = fixture::reportInMemory(bytes);
    EXPECT_NE(report.text.find("Module name:      \"<b>&\"x\"?[31m\""), std::string::npos) << report.text;
    EXPECT_NE(report.html.find("&lt;b&gt;&amp;&quot;x&quot;?[31m"), std::string::npos);
    EXPECT_EQ(report.html.find("<b>&"), std::string::npos);
}

// A song at the page's limits: 256 patterns of 256 rows, each row changing both
// tones and its drum and leaving out a note and an effect, in 256 positions.
XmBuilder busiestSong() {
    XmBuilder xm;
    xm.channels = 4;
    for (int pattern = 0; pattern < 256; ++pattern) {
        fixture::PatternSpec stored = rowsOf(256);
        for (int row = 0; row < 256; ++row) {
            stored.set(row, 0, tone(static_cast<std::uint8_t>(24 + (row + pattern) % 47)))
                .set(row, 1, tone(static_cast<std::uint8_t>(70 - (row * 3 + pattern) % 47)))
                .set(row, 2, tone(static_cast<std::uint8_t>(49 + row % 12), 2))
                .set(row, 3, Cell{40, 1, 0x40, 4, 0x11});
        }
        xm.patterns.push_back(stored);
        xm.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    return xm;
}

TEST(Page, StaysWithinItsSizeForEverySong) {
    std::vector<std::pair<std::string, Bytes>> songs;
    for (const fixture::WholeSong& song : fixture::wholeSongs()) songs.emplace_back(song.name, song.xm.build());
    songs.emplace_back("every_kind_left_out", everyKindLeftOut().build());
    songs.emplace_back("busiest", busiestSong().build());
    XmBuilder tiny;  // 256 patterns of one row each
    for (int pattern = 0; pattern < 256; ++pattern) {
        tiny.patterns.push_back(rowsOf(1));
        tiny.patterns.back().set(0, 0, tone(static_cast<std::uint8_t>(30 + pattern % 20)));
        tiny.orders.push_back(static_cast<std::uint8_t>(255 - pattern));
    }
    songs.emplace_back("tiny_patterns", tiny.build());
    for (const auto& [name, bytes] : songs) {
        const fixture::Report report = fixture::reportInMemory(bytes);
        ASSERT_FALSE(report.error) << name;
        EXPECT_LE(report.html.size(), pageLimit(report.songSource.size()))
            << name << ": song source " << report.songSource.size();
        EXPECT_TRUE(report.html.ends_with("</body></html>\n")) << name;
    }
}

TEST(Page, HasNoScriptAndFetchesNothing) {
    const fixture::Report report = fixture::reportInMemory(busiestSong().build());
    for (const char* banned : {"<script", "http:", "https:", "src=", "@import", "url("})
        EXPECT_EQ(report.html.find(banned), std::string::npos) << banned;
}

}  // namespace
}  // namespace modbake
