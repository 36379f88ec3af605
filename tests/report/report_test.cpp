// The report: its text for the whole songs, each kind of entry the player
// leaves out, the tempo it explains, what could be saved, and the size of the
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "report/facts.h"
#include "report/scan.h"
#include "report/wording.h"
#include "song/assembled_size.h"
#include "support/golden.h"
#include "support/player_module_support.h"
#include "support/report_support.h"
#include "support/run_program.h"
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
using report::Difference;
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

// The README shows the first lines of the example's report as they are.
TEST(TextReport, TheReadmeShowsTheExamplesFirstLines) {
    const std::filesystem::path source = MODBAKE_SOURCE_DIR;
    const std::string module = fixture::readFile(source / "examples" / "example.xm");
    const std::string text = fixture::reportInMemory(Bytes(module.begin(), module.end()), "examples/example.xm").text;
    constexpr std::size_t kLinesShown = 7;
    std::size_t end = 0;
    for (std::size_t line = 0; line < kLinesShown; ++line) end = text.find('\n', end) + 1;
    const std::string readme = fixture::readFile(source / "README.md");
    EXPECT_NE(readme.find("```\n" + text.substr(0, end) + "```\n"), std::string::npos) << text.substr(0, end);
}

// One entry of every kind found in a pattern's entries, each in a row of its
// own, among entries the player plays.
XmBuilder everyKind() {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(16)};
    xm.patterns[0]
        .set(0, 0, tone(30))
        .set(0, 2, tone(40))     // a tone off the tone channels
        .set(1, 0, tone(40, 3))  // instrument 3
        .set(2, 1, tone(50, 2))  // a black key of the drum kit
        .set(3, 2, tone(49, 2))  // replaced by the next channel's drum
        .set(3, 3, tone(51, 2))
        .set(4, 0, tone(80))                // out of range
        .set(5, 3, keyOff())                // a key off off the tone channels
        .set(6, 1, Cell{0, 0, 0x40, 0, 0})  // the volume column
        .set(7, 2, Cell{0, 0, 0, 1, 0x20})  // portamento up
        .set(7, 3, Cell{0, 0, 0, 15, 125})  // BPM
        .set(8, 0, tone(45, 0))             // no instrument: instrument 1, from row 0
        .set(9, 1, tone(33))                // a tone on channel 2 ...
        .set(10, 1, tone(33))               // ... struck again
        .set(11, 1, tone(49, 2))            // a drum where that tone sounds
        .set(12, 3, speed(3))               // a speed after row 0
        .set(13, 3, speed(0))               // F00
        .set(14, 1, keyOff());              // so that no tone runs into row 00 again
    return xm;
}

TEST(Differences, EachKindIsCountedOnceAtItsPlace) {
    const Bytes bytes = everyKind().build();
    const auto gathered = fixture::factsOf(bytes);
    ASSERT_FALSE(gathered->converted.error);
    // The measure, in rows: a note's kinds until the channel's next note or
    // key off (or the pattern's end, row 10); the volume column, effects and
    // key offs their own row; the speed change none, since the player plays
    // the whole pattern at the speed F00 leaves, 0, which is Speed 0's every
    // row; F00 the rows after it that FT2 never plays; the BPM effect none,
    // as it sets the header's.
    const struct {
        Difference kind;
        Place place;
        std::uint64_t measure;
    } expected[] = {
        {Difference::ToneOnDrumChannels, {0, 0, 2}, 3}, {Difference::OtherInstrument, {0, 1, 0}, 3},
        {Difference::OffDrumKeys, {0, 2, 1}, 7},        {Difference::DrumReplaced, {0, 3, 2}, 13},
        {Difference::NoteOutOfRange, {0, 4, 0}, 4},     {Difference::KeyOffOnDrumChannels, {0, 5, 3}, 1},
        {Difference::VolumeColumn, {0, 6, 1}, 1},       {Difference::OtherEffect, {0, 7, 2}, 1},
        {Difference::BpmEffect, {0, 7, 3}, 0},          {Difference::NoInstrument, {0, 8, 0}, 8},
        {Difference::RepeatedNote, {0, 10, 1}, 1},      {Difference::DrumOnToneChannel, {0, 11, 1}, 3},
        {Difference::SpeedInPattern, {0, 12, 3}, 0},    {Difference::StopEffect, {0, 13, 3}, 3},
    };
    for (const auto& [kind, place, measure] : expected) {
        const report::DifferenceTally& tally = gathered->scan.scan().differences[static_cast<std::size_t>(kind)];
        EXPECT_EQ(tally.count, 1u) << report::kindName(kind);
        ASSERT_EQ(tally.first.size(), 1u) << report::kindName(kind);
        EXPECT_EQ(tally.first[0], place) << report::kindName(kind);
        const report::KindFacts* facts = fixture::kindIn(gathered->facts, kind);
        ASSERT_NE(facts, nullptr) << report::kindName(kind);
        EXPECT_EQ(facts->count, 1u);
        EXPECT_EQ(facts->measure, measure) << report::kindName(kind);
        EXPECT_EQ(facts->byChannel, (std::vector<report::ChannelCount>{{place.channel, 1}}));
    }
    // The pattern the player plays at Speed 0, once, on every row; every
    // entry kind is there, and no other kind that needs the order list.
    const report::KindFacts* speedZero = fixture::kindIn(gathered->facts, Difference::SpeedZero);
    ASSERT_NE(speedZero, nullptr);
    EXPECT_EQ(speedZero->count, 1u);
    EXPECT_EQ(speedZero->measure, 16u);
    EXPECT_TRUE(speedZero->byChannel.empty());
    EXPECT_EQ(gathered->facts.kinds.size(), std::size(expected) + 1);
    const report::Mark& noInstrument = fixture::kindIn(gathered->facts, Difference::NoInstrument)->first[0].mark;
    EXPECT_EQ(noInstrument.instrument, 1);
    EXPECT_EQ(fixture::compareWithGolden("every_kind_left_out.report",
                                         fixture::reportInMemory(bytes, "every_kind_left_out.xm").text),
              "");
}

// Every kind of the entries, in a pattern the order list never plays, is no
// difference: the counts, places and BPMs come from the patterns played.
TEST(Differences, AnUnplayedPatternsKindsAreNotCounted) {
    XmBuilder xm = everyKind();
    xm.patterns.insert(xm.patterns.begin(), rowsOf(16));
    xm.patterns[0].set(0, 0, tone(30)).set(0, 3, speed(6)).set(15, 0, keyOff());
    xm.orders = {0};
    const auto gathered = fixture::factsOf(xm.build());
    EXPECT_EQ(gathered->facts.kinds, std::vector<report::KindFacts>{});
    EXPECT_EQ(gathered->facts.verdict, report::Verdict::AsWritten);
    ASSERT_EQ(gathered->facts.bpms.size(), 1u);  // the header's alone
    EXPECT_EQ(gathered->facts.effects.byType[1], 0u);
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("  BPM:              125 at the start; the player has no BPM, only its speed\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Effects the player does not play"), std::string::npos) << text;
}

// An unplayed pattern's last speed still carries, in the player, to the
// patterns stored after it, and the place names it.
TEST(Speed, AnUnplayedPatternsSpeedCarriesAndIsNamed) {
    XmBuilder xm;
    xm.patterns = {rowsOf(4), rowsOf(4), rowsOf(4)};
    xm.patterns[0].set(0, 0, tone(30)).set(3, 0, keyOff());
    xm.patterns[1].set(0, 1, speed(3));
    xm.patterns[2].set(0, 0, tone(32)).set(3, 0, keyOff());
    xm.orders = {0, 2};
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("    position 01 pattern 02 row 00: the tracker plays Speed 6 there, the player Speed 3, left "
                        "by pattern 01, stored before it and never played\n"),
              std::string::npos)
        << text;
}

// A speed effect that sets the speed already playing changes nothing, in the
// kinds and in the speed table; the summary names the speed row 00 plays.
TEST(Speed, OneThatSetsTheSpeedPlayingIsNoChange) {
    XmBuilder xm;
    xm.patterns = {rowsOf(8), rowsOf(8)};
    xm.patterns[0].set(0, 0, tone(30)).set(0, 1, speed(4)).set(7, 0, keyOff());
    xm.patterns[1].set(0, 0, tone(30)).set(4, 1, speed(4)).set(7, 0, keyOff());
    xm.orders = {0, 1};
    const auto gathered = fixture::factsOf(xm.build());
    EXPECT_EQ(fixture::kindIn(gathered->facts, Difference::SpeedInPattern), nullptr);
    EXPECT_EQ(gathered->facts.blocks[1].speedChanges, std::vector<report::SpeedChange>{});
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("  Speed:            4 ticks a row at the start, set in row 00 (the header's is 6)\n"),
              std::string::npos)
        << text;
}

TEST(Differences, WhatThePlayerPlaysIsNotListed) {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(6)};
    xm.patterns[0]
        .set(0, 0, tone(24))
        .set(0, 1, tone(70))
        .set(0, 2, tone(49, 2))
        .set(0, 3, speed(3))     // a speed on row 0
        .set(1, 0, keyOff(5))    // key off on a tone channel, whatever the instrument
        .set(1, 1, tone(69))     // another tone
        .set(2, 2, tone(60, 2))  // the same drum twice in a row is one drum
        .set(2, 3, tone(60, 2))
        .set(3, 0, tone(53, 2))  // a drum on a silent tone channel
        .set(4, 0, tone(30))
        .set(4, 3, speed(3))  // the same speed again
        .set(5, 1, keyOff())
        .set(5, 0, Cell{0, 0, 0, 0, 0});  // an arpeggio of 000 is no effect
    const auto gathered = fixture::factsOf(xm.build());
    EXPECT_EQ(gathered->facts.verdict, report::Verdict::AsWritten);
    EXPECT_EQ(gathered->facts.kinds, std::vector<report::KindFacts>{});
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("\nWhat the player plays\n  The player plays this song as written.\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Nothing: the player plays all that the module holds, as a tracker does."), std::string::npos);
}

// A row's drum is the last channel's with a drum key, and the page names
// that channel; a black key of the kit plays none.
TEST(Drums, AreNamedWithTheChannelTheyComeFrom) {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(4)};
    xm.patterns[0]
        .set(0, 0, tone(49, 2))   // drum 1 on channel 1
        .set(1, 2, tone(51, 2))   // drum 2 on channel 3, replaced by
        .set(1, 3, tone(53, 2))   // drum 3 on channel 4
        .set(2, 1, tone(60, 2))   // drum 7 on channel 2, then
        .set(2, 3, tone(50, 2));  // a black key, which plays no drum
    const auto gathered = fixture::factsOf(xm.build());
    ASSERT_FALSE(gathered->facts.blocks.empty());
    const std::vector<report::DrumHit> expected = {{0, 1, 0}, {1, 3, 3}, {2, 7, 1}};
    EXPECT_EQ(gathered->facts.blocks[0].drums, expected);
}

TEST(Differences, AKindShowsItsFirstEightPlacesAndItsCount) {
    XmBuilder xm;
    xm.patterns = {rowsOf(20)};
    for (int row = 0; row < 9; ++row) xm.patterns[0].set(row, 1, tone(static_cast<std::uint8_t>(71 + row)));
    const auto gathered = fixture::factsOf(xm.build());
    const auto& tally = gathered->scan.scan().differences[static_cast<std::size_t>(Difference::NoteOutOfRange)];
    EXPECT_EQ(tally.count, 9u);
    ASSERT_EQ(tally.first.size(), report::kPlacesShown);
    EXPECT_EQ(tally.first.back(), (Place{0, 7, 1}));
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("  9 instrument 1 notes out of the player's range, B-1 to A-5; 20 rows where the player sounds "
                        "another note or none, all on channel 2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    position 00 pattern 00 row 07 channel 2: F-6 is above A-5, the highest tone\n    …\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("row 08 channel 2"), std::string::npos);
    // modbake's own warnings, quoted, the same way.
    EXPECT_NE(text.find("ptn:00 row:07 chn:1 (channel 2), …\n"), std::string::npos);
}

// Entries that look alike and are not: F1F at row 0 is speed 31, no BPM; a
// speed at row 1 is a change after the first row; arpeggio 037 is an effect.
TEST(Differences, EffectsAreTakenAtTheirValues) {
    XmBuilder xm;
    xm.patterns = {rowsOf(4)};
    xm.patterns[0]
        .set(0, 0, Cell{30, 1, 0, 15, 0x1F})
        .set(1, 1, speed(4))
        .set(2, 0, Cell{30, 1, 0, 0, 0x37})
        .set(3, 1, Cell{0, 0, 0, 15, 0x20});
    const auto gathered = fixture::factsOf(xm.build());
    const report::PatternScan& pattern = gathered->scan.scan().patterns[0];
    EXPECT_EQ(pattern.firstRowSpeed, 31);
    EXPECT_EQ(pattern.lastSpeed, 4);
    EXPECT_TRUE(pattern.speedAfterFirstRow);
    EXPECT_EQ(pattern.speeds, (std::vector<report::RowSpeed>{{0, 0, 31}, {1, 1, 4}}));
    EXPECT_EQ(pattern.bpms, (std::vector<report::RowBpm>{{3, 1, 32}}));
    EXPECT_EQ(gathered->facts.speeds[0].trackerSpeed, 31u);
    const auto count = [&](Difference kind) {
        const report::KindFacts* facts = fixture::kindIn(gathered->facts, kind);
        return facts ? facts->count : 0;
    };
    EXPECT_EQ(count(Difference::BpmEffect), 1u);  // F20 only
    EXPECT_EQ(count(Difference::SpeedInPattern), 1u);
    EXPECT_EQ(count(Difference::OtherEffect), 1u);
    EXPECT_EQ(gathered->scan.scan().effects.byType[0], 1u);
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("pattern 00 row 02 channel 1: 037, arpeggio\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  arpeggio (0xx): 1\n"), std::string::npos);
    EXPECT_NE(text.find("pattern 00 row 01 channel 2: F04, Speed 4; the player plays the whole pattern at Speed 4"),
              std::string::npos);
}

// A module made to show one behaviour, and the same module with the kind's
// fix line applied in the tracker.
struct CraftedCase {
    const char* name;
    XmBuilder xm;
    XmBuilder fixed;
    Difference kind;
    std::uint64_t count;
    report::Verdict verdict;
};

void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }

Cell effect(std::uint8_t type, std::uint8_t parameter) { return Cell{0, 0, 0, type, parameter}; }
constexpr std::uint8_t kJump = 0xB;
constexpr std::uint8_t kBreak = 0xD;
constexpr std::uint8_t kExtended = 0xE;

// A tune of one tone a row on channel 1, so that the song plays something.
fixture::PatternSpec tune(std::uint16_t rows, std::uint8_t from = 30) {
    fixture::PatternSpec pattern = rowsOf(rows);
    for (int row = 0; row < rows; row += 4) pattern.set(row, 0, tone(static_cast<std::uint8_t>(from + row / 4)));
    return pattern;
}

std::vector<CraftedCase> craftedCases() {
    std::vector<CraftedCase> cases;
    const auto add = [&](const char* name, Difference kind, std::uint64_t count, const XmBuilder& xm,
                         const XmBuilder& fixed, report::Verdict verdict = report::Verdict::WithDifferences) {
        cases.push_back({name, xm, fixed, kind, count, verdict});
    };
    {
        // D0A in pattern 00's row 04: the tracker goes on at pattern 01's row 0A.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {tune(16), tune(16, 40)};
        XmBuilder fixed = xm;
        xm.patterns[0].set(4, 1, effect(kBreak, 0x10));
        // Written out: pattern 00 ends after row 04, pattern 01 begins at its row 0A.
        fixed.patterns = {tune(5), rowsOf(6)};
        fixed.patterns[1].set(0, 0, tone(42)).set(2, 0, tone(43));
        add("pattern_break", Difference::SongCourse, 1, xm, fixed);
    }
    {
        // B02 in pattern 00's row 08: position 01 is never played, the worst
        // of the song's course.
        XmBuilder xm;
        xm.orders = {0, 1, 2};
        xm.patterns = {tune(16), tune(16, 40), tune(16, 50)};
        xm.patterns[0].set(8, 1, effect(kJump, 2));
        XmBuilder fixed;
        fixed.orders = {0, 1};
        fixed.patterns = {tune(9), tune(16, 50)};
        add("position_jump", Difference::PositionNotReached, 1, xm, fixed);
    }
    {
        // E60 at row 00, E62 at row 03: rows 00 to 03 play three times.
        XmBuilder xm;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(0, 1, effect(kExtended, 0x60)).set(3, 1, effect(kExtended, 0x62));
        XmBuilder fixed;  // rows 00 to 03 as a pattern of their own, played twice before the whole
        fixed.orders = {1, 1, 0};
        fixed.patterns = {tune(8), tune(4)};
        add("pattern_loop", Difference::SongCourse, 1, xm, fixed);
    }
    {
        // EE2 at row 02: the row plays three times.
        XmBuilder xm;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(2, 1, effect(kExtended, 0xE2));
        XmBuilder fixed;
        fixed.patterns = {tune(8)};
        fixed.patterns[0].rows = 10;  // two more rows after row 02, the rest moved down
        fixed.patterns[0].cells = {{{0, 0}, tone(30)}, {{6, 0}, tone(31)}};
        add("pattern_delay", Difference::PatternDelay, 1, xm, fixed);
    }
    {
        // F03 in row 08 of a pattern that starts at speed 6.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        xm.patterns[0].set(8, 1, speed(3));
        XmBuilder fixed;
        fixed.orders = {0, 1};
        fixed.patterns = {tune(8), tune(8, 32)};
        fixed.patterns[0].set(0, 1, speed(6));
        fixed.patterns[1].set(0, 1, speed(3));
        add("speed_in_pattern", Difference::SpeedInPattern, 1, xm, fixed);
    }
    {
        // F06 and F03 in turn on rows 00 to 07.
        XmBuilder xm;
        xm.patterns = {tune(8)};
        for (int row = 0; row < 8; ++row) xm.patterns[0].set(row, 1, speed(row % 2 == 0 ? 6 : 3));
        XmBuilder fixed;  // at Speed 3, each row at Speed 6 spread over two rows
        fixed.patterns = {rowsOf(12)};
        fixed.patterns[0].set(0, 1, speed(3)).set(0, 0, tone(30)).set(6, 0, tone(31));
        add("swing", Difference::SpeedInPattern, 7, xm, fixed);
    }
    {
        // F00 in row 08: FT2 stops there.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        xm.patterns[0].set(8, 1, speed(0));
        XmBuilder fixed;
        fixed.patterns = {tune(8)};
        add("stop_effect", Difference::StopEffect, 1, xm, fixed);
    }
    {
        // Pattern 00, never played, ends on F00: the player plays pattern 01,
        // stored after it with no speed effect, at Speed 0, where the tracker
        // plays it at the header's 6.
        XmBuilder xm;
        xm.orders = {1};
        xm.patterns = {rowsOf(4), tune(16)};
        xm.patterns[0].set(0, 1, speed(0));
        XmBuilder fixed = xm;
        fixed.patterns[1].set(0, 1, speed(6));
        add("speed_zero_from_the_pattern_stored_before", Difference::SpeedZero, 1, xm, fixed);
    }
    {
        // C-4 struck again on channel 1 four rows later.
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(49)).set(4, 0, tone(49));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(3, 0, keyOff());
        add("repeated_note", Difference::RepeatedNote, 1, xm, fixed);
    }
    {
        // A drum on channel 1 while its tone sounds.
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(37)).set(4, 0, tone(49, 2));
        XmBuilder fixed = xm;
        fixed.patterns[0].cells.erase({4, 0});
        fixed.patterns[0].set(4, 2, tone(49, 2));
        add("drum_on_channel_1", Difference::DrumOnToneChannel, 1, xm, fixed);
    }
    {
        // Channel 1's tone runs to the end of pattern 00; pattern 01 has no
        // note in row 00 there.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(8), rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(37));
        xm.patterns[1].set(4, 0, tone(40));
        XmBuilder fixed = xm;
        fixed.patterns[1].set(0, 0, tone(37));
        add("tone_across_patterns", Difference::ToneCutAtPatternStart, 1, xm, fixed);
    }
    {
        // Channel 1 plays instrument 1 in pattern 00; pattern 01's note on it
        // has no instrument.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(4), rowsOf(4)};
        xm.patterns[0].set(0, 0, tone(37)).set(3, 0, keyOff());
        xm.patterns[1].set(0, 0, tone(40, 0));
        XmBuilder fixed = xm;
        fixed.patterns[1].set(0, 0, tone(40, 1));
        add("no_instrument_after_1", Difference::NoInstrument, 1, xm, fixed);
    }
    {
        // Channel 3 plays the drum kit in row 00; row 02's note on it has no
        // instrument: a tracker plays drum 2.
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {rowsOf(4)};
        xm.patterns[0].set(0, 0, tone(37)).set(0, 2, tone(49, 2)).set(2, 2, tone(51, 0));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(2, 2, tone(51, 2));
        add("no_instrument_after_2", Difference::NoInstrument, 1, xm, fixed);
    }
    {
        // Every note with instrument 3: the player plays nothing.
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(37, 3)).set(4, 1, tone(41, 3));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(0, 0, tone(37)).set(4, 1, tone(41));
        add("plays_nothing", Difference::OtherInstrument, 2, xm, fixed, report::Verdict::PlaysNothing);
    }
    return cases;
}

// Loops nested on four channels would play 16 x 16 x 16 x 16 times the
// rows: the walk stops after sixteen rows for each row of the order list, and
// says so.
TEST(TrackerWalk, StopsAfterItsBoundOfRows) {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {tune(8)};
    for (int channel = 0; channel < 4; ++channel)
        xm.patterns[0].set(0, channel, effect(kExtended, 0x60)).set(channel + 1, channel, effect(kExtended, 0x6F));
    const auto gathered = fixture::factsOf(xm.build());
    const report::TrackerSong& tracker = gathered->facts.tracker;
    EXPECT_TRUE(tracker.bounded);
    EXPECT_FALSE(tracker.cameBack);
    EXPECT_EQ(tracker.rowBound, 16u * 8);
    EXPECT_EQ(tracker.rows, tracker.rowBound);
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(
        text.find(
            "In a tracker, as FT2 plays it: 128 rows, 768 ticks, 15.36 seconds, when the report stopped following it "
            "after 128 rows (sixteen for each row of the order list): its loops go on longer.\n"),
        std::string::npos)
        << text;
}

// The ranking: by group (the song's course, its speed, its notes, its
// timbre), then by the rows of one pass through the song within a group.
TEST(Ranking, ASpeedChangeComesBeforeATwoRowToneCut) {
    XmBuilder xm;
    xm.patterns = {tune(64), rowsOf(64)};
    xm.patterns[0].set(0x20, 1, speed(3)).set(63, 0, tone(40));
    xm.patterns[1].set(2, 0, tone(41)).set(2, 1, speed(3)).set(8, 0, keyOff());
    xm.orders = {0, 1};
    const auto gathered = fixture::factsOf(xm.build());
    ASSERT_GE(gathered->facts.kinds.size(), 2u);
    EXPECT_EQ(gathered->facts.kinds[0].kind, Difference::SpeedInPattern);
    const report::KindFacts* cut = fixture::kindIn(gathered->facts, Difference::ToneCutAtPatternStart);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->measure, 2u);
}

TEST(Ranking, MoreRowsComeFirstWithinAGroupAndTheVerdictSaysHowMany) {
    // One speed change at row 20 of a 64-row pattern: rows 20 to 3F, 32
    // rows, at another speed. Three 4-row patterns that take speed 3 from
    // the pattern stored before, where the tracker plays on at 6: 12 rows.
    XmBuilder xm;
    xm.patterns = {tune(64), tune(4), tune(4), tune(4)};
    xm.patterns[0].set(0x20, 1, speed(3));
    xm.orders = {1, 2, 3, 0};
    const auto gathered = fixture::factsOf(xm.build());
    const report::Facts& facts = gathered->facts;
    ASSERT_GE(facts.kinds.size(), 2u);
    EXPECT_EQ(facts.kinds[0].kind, Difference::SpeedInPattern);
    EXPECT_EQ(facts.kinds[0].measure, 32u);
    EXPECT_EQ(facts.kinds[0].count, 1u);
    EXPECT_EQ(facts.kinds[1].kind, Difference::SpeedFromStoredOrder);
    EXPECT_EQ(facts.kinds[1].measure, 12u);
    EXPECT_EQ(facts.kinds[1].count, 3u);
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("the worst to the ear: speed changes after a pattern's first row, 32 rows played at another "
                        "speed in one pass through the song.\n"),
              std::string::npos)
        << text;
}

// A jump back that leaves positions unplayed in the tracker names them, in
// the verdict and as the worst of the song's course.
TEST(Ranking, AJumpThatSkipsPositionsNamesThem) {
    XmBuilder xm;
    xm.patterns = {tune(16), tune(16, 40), tune(16, 50)};
    xm.orders = {0, 1, 2, 2, 1};
    xm.patterns[1].set(15, 1, effect(kJump, 0));  // position 01 back to 00: 02 to 04 never play
    const auto gathered = fixture::factsOf(xm.build());
    EXPECT_EQ(gathered->facts.positionsNotReached, (std::vector<std::uint32_t>{2, 3, 4}));
    ASSERT_FALSE(gathered->facts.kinds.empty());
    EXPECT_EQ(gathered->facts.kinds[0].kind, Difference::PositionNotReached);
    EXPECT_EQ(gathered->facts.kinds[0].measure, 48u);
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("  The tracker never reaches positions 02 to 04, which the player plays.\n"), std::string::npos)
        << text;
}

// What the composer needs to see: the volume column's values, those FT2
// ignores too said apart, the tone a note of another instrument leaves
// sounding, a cut at position 00 named as the song's return, and a song
// past 64 KB.
TEST(Says, VolumesTonesLeftSoundingReturnsAndSize) {
    XmBuilder xm;
    xm.patterns = {rowsOf(8), rowsOf(8)};
    xm.patterns[0].set(2, 0, tone(30)).set(3, 0, Cell{0, 0, 0x05, 0, 0}).set(4, 0, Cell{0, 0, 0x55, 0, 0});
    xm.patterns[0].set(5, 1, Cell{0, 0, 0x30, 0, 0}).set(6, 0, tone(32, 4));
    xm.patterns[1].set(0, 0, tone(34)).set(7, 1, tone(36));
    xm.orders = {0, 1};
    const std::string text = fixture::reportInMemory(xm.build()).text;
    const std::vector<std::string> said = {
        "position 00 pattern 00 row 05 channel 2: volume column 30, set volume 20\n",
        "\nIgnored by FT2 and the player alike\n  2 volume column entries of 01 to 0F or 51 to 5F, which FT2 ignores "
        "as the player does: no difference.\n",
        "position 00 pattern 00 row 06 channel 1: G-2 with instrument 4: the player plays no note, and the tone "
        "before it goes on\n",
        "position 00 pattern 00 row 00 channel 2: B-2 from the song's last position is cut when the song comes back "
        "to its restart: this row has no note\n",
        "  1 volume column entry; on 1 row, all on channel 2\n",  // 30 alone: 05 and 55 are ignored
    };
    for (const std::string& line : said) EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("65536"), std::string::npos);

    XmBuilder large;
    large.patterns.assign(130, rowsOf(256));
    large.patterns[0].set(0, 0, tone(30));
    const std::string largeText = fixture::reportInMemory(large.build()).text;
    EXPECT_NE(largeText.find("\n  The song takes 66826 bytes once assembled, more than the 65536 an 8-bit program "
                             "can address: it cannot hold it, and pasmo may wrap it past 65536 without a word.\n"),
              std::string::npos)
        << largeText.substr(0, 800);
}

class Crafted : public ::testing::TestWithParam<CraftedCase> {};

// The text and the page name the same speed changes after row 00; a swing
// that begins at row 00 is named too (the page once left it out).
TEST(Speed, ChangesAfterTheFirstRowAreNamedInTextAndPage) {
    const struct {
        const char* name;
        int firstSwingRow;  // rows of F06 and F03 in turn from here to row 07; -1 for none
        const char* text;
        const char* page;
    } cases[] = {
        {"swing from row 00", 0, "a swing from row 00 to 07, Speed 6 and 3 in turn",
         "a swing in rows 00\u201307, Speed 6 and 3 in turn"},
        {"swing from row 02", 2, "a swing from row 02 to 07, Speed 6 and 3 in turn",
         "a swing in rows 02\u201307, Speed 6 and 3 in turn"},
        {"one change", -1, "row 04 Speed 3", "row 04: 3"},
    };
    for (const auto& c : cases) {
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(30));
        if (c.firstSwingRow < 0) {
            xm.patterns[0].set(4, 1, speed(3));
        } else {
            for (int row = c.firstSwingRow; row < 8; ++row)
                xm.patterns[0].set(row, 1, speed((row - c.firstSwingRow) % 2 == 0 ? 6 : 3));
        }
        const fixture::Report report = fixture::reportInMemory(xm.build());
        EXPECT_NE(report.text.find(c.text), std::string::npos) << c.name << "\n" << report.text;
        EXPECT_NE(report.html.find(c.page), std::string::npos) << c.name;
    }
}

TEST_P(Crafted, ReportsItsKindAndNotOnceFixed) {
    const CraftedCase& c = GetParam();
    const auto gathered = fixture::factsOf(c.xm.build());
    ASSERT_FALSE(gathered->converted.error);
    const report::Facts& facts = gathered->facts;
    EXPECT_EQ(facts.verdict, c.verdict);
    const report::KindFacts* kind = fixture::kindIn(facts, c.kind);
    ASSERT_NE(kind, nullptr) << report::kindName(c.kind);
    EXPECT_EQ(kind->count, c.count);
    if (c.verdict == report::Verdict::WithDifferences) {
        EXPECT_EQ(facts.kinds.front().kind, c.kind);
    }
    const fixture::Report report = fixture::reportInMemory(c.xm.build(), std::string(c.name) + ".xm");
    EXPECT_EQ(fixture::compareWithGolden(std::string(c.name) + ".report", report.text), "");

    const auto fixed = fixture::factsOf(c.fixed.build());
    ASSERT_FALSE(fixed->converted.error);
    EXPECT_EQ(fixture::kindIn(fixed->facts, c.kind), nullptr) << fixture::reportInMemory(c.fixed.build()).text;
    EXPECT_NE(fixed->facts.verdict, report::Verdict::PlaysNothing);
}

INSTANTIATE_TEST_SUITE_P(Cases, Crafted, ::testing::ValuesIn(craftedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpeedCase {
    const char* name;
    XmBuilder xm;
    std::uint32_t position;
    std::uint32_t tracker;
    std::optional<std::uint32_t> player;
    report::SpeedDifference difference;
    const char* reason;  // as the text report gives it
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

std::vector<SpeedCase> speedCases() {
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
        {"stored_order", storedOrder, 0, 6, 3, report::SpeedDifference::StoredOrderCarry,
         "position 00 (pattern 01): the player takes the speed from the pattern stored before, not the one played "
         "before"},
        {"after_first_row", afterFirstRow, 0, 8, 4, report::SpeedDifference::SetAfterFirstRow,
         "position 00 (pattern 00): the pattern sets its speed after its first row, and the player plays the whole "
         "pattern at its last one"},
        {"first_row_only", firstRowOnly, 0, 8, 8, report::SpeedDifference::None, "  Nowhere."},
        {"out_of_range", tooSlow, 0, 300, std::nullopt, report::SpeedDifference::OutOfRange,
         "position 00 (pattern 00): the tempo byte does not fit in a byte"},
        {"play_order", playOrder, 2, 9, 6, report::SpeedDifference::StoredOrderCarry,
         "position 02 (pattern 00): the player takes the speed from the pattern stored before"},
    };
}

class SpeedAtPosition : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedAtPosition, TrackerAndPlayerAtAPosition) {
    const SpeedCase& c = GetParam();
    const Bytes bytes = c.xm.build();
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(bytes.data(), bytes.size()), &scan);
    ASSERT_FALSE(converted.error);
    const report::Facts facts = report::gatherFacts("t.xm", scan.scan(), converted.song);
    ASSERT_LT(c.position, facts.speeds.size());
    const report::PositionSpeed& tempo = facts.speeds[c.position];
    EXPECT_EQ(tempo.trackerSpeed, c.tracker);
    EXPECT_EQ(tempo.playerSpeed, c.player);
    EXPECT_EQ(tempo.difference, c.difference);
    const std::string text = fixture::reportInMemory(bytes).text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedAtPosition, ::testing::ValuesIn(speedCases()),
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
    EXPECT_NE(report.text.find("  Pattern 01 is stored but never in the order list: 18 bytes\n"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("  Pattern 02 is the same as pattern 00 as the player stores it: 10 bytes\n"),
              std::string::npos);
    EXPECT_NE(report.text.find("Up to 28 bytes in all.\n"), std::string::npos);
}

// Of a set of identical patterns one played copy stays, whichever comes
// first; one both unplayed and a repeat gives both reasons and its bytes
// once.
TEST(Size, KeepsOnePlayedCopyOfIdenticalPatterns) {
    XmBuilder xm;
    xm.orders = {1, 2};
    xm.patterns = {rowsOf(4), rowsOf(4), rowsOf(4), rowsOf(4)};
    for (auto& pattern : xm.patterns) pattern.set(1, 0, tone(30));
    const auto gathered = fixture::factsOf(xm.build());
    const std::vector<report::BlockFacts>& blocks = gathered->facts.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].sameAs, 1u);  // unplayed and the same as the played pattern 01
    EXPECT_TRUE(blocks[0].savable);
    EXPECT_EQ(blocks[1].sameAs, std::nullopt);  // the kept copy
    EXPECT_FALSE(blocks[1].savable);
    EXPECT_EQ(blocks[2].sameAs, 1u);  // played, yet the order list can point at 01
    EXPECT_TRUE(blocks[2].savable);
    EXPECT_EQ(blocks[3].sameAs, 1u);
    EXPECT_EQ(gathered->facts.savableBytes, 3 * blockBytes(4));
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("  Pattern 00 is stored but never in the order list, and the same as pattern 01 as the player "
                        "stores it: 10 bytes\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Up to 30 bytes in all.\n"), std::string::npos);
}

// An order entry is a byte, and every one of its values names a pattern.
TEST(Size, APatternPast127InTheOrderListIsPlayed) {
    XmBuilder xm;
    xm.orders = {0x81};
    for (int pattern = 0; pattern < 130; ++pattern) {
        xm.patterns.push_back(rowsOf(2));
        xm.patterns.back()
            .set(0, 0, tone(static_cast<std::uint8_t>(24 + pattern % 40)))
            .set(1, 1, tone(static_cast<std::uint8_t>(24 + pattern / 40)));
    }
    const auto gathered = fixture::factsOf(xm.build());
    const std::vector<report::BlockFacts>& blocks = gathered->facts.blocks;
    ASSERT_EQ(blocks.size(), 130u);
    EXPECT_TRUE(blocks[0x81].played);
    EXPECT_FALSE(blocks[0x81].savable);
    EXPECT_FALSE(blocks[0x01].played);
    EXPECT_EQ(gathered->facts.savableBytes, 129 * blockBytes(2));
    EXPECT_EQ(gathered->facts.tracker.rows, 2u);
}

// Patterns past 255 are stored and can be looked at, but never played.
TEST(Size, APatternPast255IsNeverPlayed) {
    XmBuilder xm;
    xm.patterns.assign(260, rowsOf(1));
    xm.patterns[0].set(0, 0, tone(30));
    xm.patterns[259].set(0, 0, tone(30, 0));  // no instrument
    xm.patterns[259].set(0, 1, Cell{0, 0, 0, kBreak, 0});
    const auto gathered = fixture::factsOf(xm.build());
    ASSERT_EQ(gathered->facts.blocks.size(), 260u);
    EXPECT_FALSE(gathered->facts.blocks[259].played);
    EXPECT_EQ(gathered->facts.blocks[259].marks.size(), 1u);
    // Neither the tracker nor the player plays it: its note without an
    // instrument is not counted.
    EXPECT_EQ(fixture::kindIn(gathered->facts, Difference::NoInstrument), nullptr);
    EXPECT_EQ(gathered->facts.verdict, report::Verdict::AsWritten);
    EXPECT_EQ(fixture::kindIn(gathered->facts, Difference::SongCourse), nullptr);
}

// Thousands of alike patterns, as a module of one-row patterns has them,
// take a line each part, not a line each pattern.
TEST(Size, AlikePatternsInARowTakeOneLine) {
    XmBuilder xm;
    xm.patterns.assign(300, rowsOf(1));
    xm.patterns[0].set(0, 0, tone(30));
    const std::string text = fixture::reportInMemory(xm.build()).text;
    EXPECT_NE(text.find("\n  Patterns 00 to 12B      1 row each                  1200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  Pattern 01 is stored but never in the order list: 4 bytes\n  Patterns 02 to 12B are "
                        "stored but never in the order list, and the same as pattern 01 as the player stores it: "
                        "1192 bytes\n  Up to 1196 bytes in all.\n"),
              std::string::npos);
    EXPECT_LT(text.size(), 4000u);
}

TEST(Size, BlocksThatDifferOnlyInTempoAreNotTheSame) {
    XmBuilder xm;
    xm.orders = {0, 1};
    xm.patterns = {rowsOf(4), rowsOf(4)};
    xm.patterns[1].set(0, 0, speed(3));
    EXPECT_NE(fixture::reportInMemory(xm.build()).text.find("Nothing: every pattern is played"), std::string::npos);
}

// The tempo byte's warning says what pasmo does with it.
TEST(Size, ATempoBytePastAWordIsRefused) {
    // Speed 65534 is tempo byte #ffff, the largest a word holds.
    for (const auto& [tempo, refused] : {std::pair{300, false}, std::pair{65534, false}, std::pair{65535, true}}) {
        XmBuilder xm;
        xm.defaultTempo = static_cast<std::uint16_t>(tempo);
        xm.patterns = {rowsOf(2)};
        const fixture::Report report = fixture::reportInMemory(xm.build());
        const std::string& text = report.text;
        EXPECT_NE(text.find("pasmo keeps only the low byte of #100 to #ffff, silently"), std::string::npos) << text;
        EXPECT_EQ(
            text.find("refuses #10000 as out of range, so the song source does not assemble") != std::string::npos,
            refused)
            << tempo;
        // The size's total is then one the assembler never gives.
        constexpr const char* kRefusedTotal = "pasmo refuses this song source";
        EXPECT_EQ(text.find(kRefusedTotal) != std::string::npos, refused) << tempo;
        EXPECT_EQ(report.html.find(kRefusedTotal) != std::string::npos, refused) << tempo;
    }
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
        {{'a', '~', 'b'}, "a~b"},
    };
    for (const auto& c : cases) EXPECT_EQ(report::printableName(c.field), c.shown);

    XmBuilder xm;
    xm.patterns = {rowsOf(2)};
    Bytes bytes = xm.build();
    const std::string name = "<b>&\"x\"\x1b[31m";
    std::copy(name.begin(), name.end(), bytes.begin() + 17);
    const fixture::Report report = fixture::reportInMemory(bytes);
    EXPECT_TRUE(report.text.starts_with("modbake-report: module.xm, module \"<b>&\"x\"?[31m\"\n")) << report.text;
    EXPECT_NE(report.text.find("Module name:      \"<b>&\"x\"?[31m\""), std::string::npos);
    EXPECT_NE(report.html.find("&lt;b&gt;&amp;&quot;x&quot;?[31m"), std::string::npos);
    EXPECT_EQ(report.html.find("<b>&"), std::string::npos);
}

// Modules of one behaviour each, and what the text report (and, where it
// names the same, the page) must and must not say of it.
struct SaysCase {
    const char* name;
    XmBuilder xm;
    std::vector<std::string> says;     // in the text, each
    std::vector<std::string> saysNot;  // in the text, none
    std::vector<std::string> pageSays = {};
    std::vector<std::string> pageSaysNot = {};
};

void PrintTo(const SaysCase& c, std::ostream* os) { *os << c.name; }

Cell bpm(std::uint8_t value) { return Cell{0, 0, 0, 0xF, value}; }

std::vector<SaysCase> saysCases() {
    std::vector<SaysCase> cases;
    {
        // EE0 delays nothing: alone, the song plays as written.
        XmBuilder xm;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(2, 1, effect(kExtended, 0xE0));
        cases.push_back({"delay_of_none_plays_as_written",
                         xm,
                         {"The player plays this song as written.",
                          "The tracker plays the order list from start to end, as the player does."},
                         {"EE0"}});
    }
    {
        // A header BPM of 0: the length is still a number of seconds.
        XmBuilder xm;
        xm.defaultBpm = 0;
        xm.patterns = {tune(8)};
        cases.push_back(
            {"header_bpm_of_0", xm, {"8 rows, 48 ticks, 0.96 seconds, until it comes back"}, {"inf", "nan"}});
    }
    {
        // The BPM a pattern leaves for the next position is its last BPM
        // effect: 150, not 100.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {tune(8), tune(8)};
        xm.patterns[0].set(2, 1, bpm(100)).set(5, 1, bpm(150));
        cases.push_back({"bpm_carried_is_the_patterns_last", xm, {"\n  01        01       6      150  6"}, {}});
    }
    {
        // Only a stored pattern the order list never plays has notes: the
        // player plays nothing.
        XmBuilder xm;
        xm.patterns = {rowsOf(8), tune(8)};
        cases.push_back({"plays_nothing_when_only_an_unplayed_pattern_has_tones",
                         xm,
                         {"The player plays nothing of this song"},
                         {"The player plays this song as written."}});
    }
    {
        // Speeds 3 and 4 in turn over exactly four rows are a swing.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        xm.patterns[0].set(4, 1, speed(3)).set(5, 1, speed(4)).set(6, 1, speed(3)).set(7, 1, speed(4));
        cases.push_back({"swing_of_four_rows", xm, {"a swing from row 04 to 07, Speed 3 and 4 in turn"}, {}});
    }
    {
        // Two tones off the tone channels in one row: each sounds, in a
        // tracker, on its own channel until the pattern's end, six rows each.
        XmBuilder xm;
        xm.channels = 4;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(2, 2, tone(40)).set(2, 3, tone(42));
        cases.push_back({"two_places_in_one_row_count_each_channels_rows",
                         xm,
                         {"2 instrument 1 notes on channels 3 and up, which play no tones; 12 rows where the player "
                          "sounds another note or none"},
                         {}});
    }
    {
        // An effect of type 36, past Z, is of no known type, not an E
        // command.
        XmBuilder xm;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(2, 1, effect(36, 0x12));
        cases.push_back({"effect_type_36", xm, {"effects of no known type: 1"}, {"Amiga filter"}});
    }
    {
        // A tone sounding at a pattern's end and a key off at row 00 of the
        // next (the report's own fix): no tone is cut.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(8), rowsOf(8)};
        xm.patterns[0].set(6, 0, tone(40));
        xm.patterns[1].set(0, 0, keyOff()).set(4, 0, tone(42)).set(7, 0, keyOff());
        cases.push_back({"key_off_at_the_next_patterns_row_00", xm, {}, {"cut at the start of the next pattern"}});
    }
    {
        // A channel's instrument, for a note without one, is the last one
        // the tracker played before, in the play order: pattern 01, played
        // first, ends on instrument 3.
        XmBuilder xm;
        xm.orders = {1, 0};
        xm.patterns = {rowsOf(4), rowsOf(4)};
        xm.patterns[0].set(0, 0, tone(40, 2)).set(2, 0, tone(40, 0));
        xm.patterns[1].set(1, 0, tone(40, 3)).set(3, 0, keyOff());
        xm.patterns[0].cells.erase({0, 0});
        cases.push_back({"last_instrument_in_the_play_order",
                         xm,
                         {"position 01 pattern 00 row 02 channel 1: D#3: a tracker plays it with instrument 3"},
                         {"with instrument 2"}});
    }
    {
        // The player plays nothing, and the song has five kinds of notes it
        // leaves out: three are named, the worst to the ear first.
        XmBuilder xm;
        xm.channels = 4;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0]
            .set(0, 2, tone(40))      // a tone on a drum channel
            .set(1, 0, tone(40, 3))   // another instrument
            .set(2, 1, tone(50, 2))   // off the drum keys
            .set(3, 0, tone(90))      // out of range
            .set(4, 1, tone(40, 0));  // no instrument
        cases.push_back(
            {"three_kinds_said_instead",
             xm,
             {"The player plays nothing of this song",
              "What it has instead: 1 instrument 1 note on channels 3 and up, which play no tones, 1 instrument 1 "
              "note out of the player's range, B-1 to A-5, 1 note without an instrument.\n"},
             {"What it has instead: 1 instrument 1 note on channels 3 and up, which play no tones, 1 instrument 1 "
              "note out of the player's range, B-1 to A-5, 1 note without an instrument, "}});
    }
    {
        // After the last position the player goes on at the restart
        // position, 01 here.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.restart = 1;
        xm.patterns = {tune(8), tune(8, 40)};
        xm.patterns[1].set(3, 1, effect(kBreak, 0x02));
        cases.push_back(
            {"player_goes_on_at_the_restart",
             xm,
             {"D02 breaks to position 01 row 02; the player plays on to row 07 and then position 01 row 00"},
             {"and then position 00 row 00"}});
    }
    {
        // B02 in a song of two positions jumps past its end.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {tune(8), tune(8, 40)};
        xm.patterns[0].set(3, 1, effect(kJump, 2));
        cases.push_back(
            {"jump_to_the_songs_length", xm, {"B02 jumps past the song's end, to the restart position"}, {}});
    }
    {
        // Exactly eight BPM effects: each is named, and nothing is left out.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        for (int k = 0; k < 8; ++k) xm.patterns[0].set(k, 1, bpm(static_cast<std::uint8_t>(100 + k)));
        cases.push_back({"eight_bpm_effects",
                         xm,
                         {"107 at position 00 pattern 00 row 07 channel 2; the player has no BPM"},
                         {"\u2026"},
                         {"107 at position 00 pattern 00 row 07 channel 2; the player has no BPM"},
                         {"107 at position 00 pattern 00 row 07 channel 2, \u2026"}});
    }
    {
        // Exactly eight song-course effects the tracker follows, a break in
        // each of eight patterns: all are listed, with no count of them all.
        XmBuilder xm;
        for (int k = 0; k < 9; ++k) {
            xm.patterns.push_back(tune(8, static_cast<std::uint8_t>(30 + k)));
            if (k < 8) xm.patterns.back().set(3, 1, effect(kBreak, 0x02));
        }
        xm.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        cases.push_back({"eight_course_effects",
                         xm,
                         {"position 07 pattern 07 row 03 channel 2: D02 breaks to position 08 row 02"},
                         {"in all\n  Speed", "8 effects in all"},
                         {},
                         {"8 effects in all"}});
    }
    {
        // A jump to its own position plays the pattern again, and the
        // report names its note without an instrument once, at its first
        // play, before instrument 2 is set on the channel.
        XmBuilder xm;
        xm.patterns = {rowsOf(4)};
        xm.patterns[0].set(0, 0, tone(40, 0)).set(2, 0, tone(42, 2)).set(3, 1, effect(kJump, 0));
        cases.push_back({"jump_to_its_own_position_names_the_first_play",
                         xm,
                         {"\n  1 note without an instrument;",
                          "position 00 pattern 00 row 00 channel 1: D#3: no instrument yet on the channel"},
                         {"with instrument 2"}});
    }
    {
        // Sixteen alike patterns in a row take one line.
        XmBuilder xm;
        xm.patterns.assign(16, rowsOf(1));
        xm.patterns[0].set(0, 0, tone(30));
        cases.push_back(
            {"sixteen_alike_patterns_fold", xm, {"\n  Patterns 00 to 0F       1 row each"}, {"\n  Pattern 00 "}});
    }
    {
        // 258 patterns, of which the order list plays the first 256: pattern
        // 100, past what an order entry can name, is never played.
        XmBuilder xm;
        for (int pattern = 0; pattern < 258; ++pattern) {
            xm.patterns.push_back(rowsOf(2));
            xm.patterns.back()
                .set(0, 0, tone(static_cast<std::uint8_t>(24 + pattern % 40)))
                .set(1, 1, tone(static_cast<std::uint8_t>(24 + pattern / 40)));
        }
        xm.orders.clear();
        for (int position = 0; position < 256; ++position) xm.orders.push_back(static_cast<std::uint8_t>(position));
        cases.push_back({"pattern_100_is_never_played",
                         xm,
                         {"\n  Pattern 100 is stored but never in the order list: ",
                          "\n  Pattern 101 is stored but never in the order list: "},
                         {}});
    }
    {
        // A loop's end and a jump back in one row: the tracker takes the
        // jump, and the loop plays nothing again.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {tune(8), tune(16)};
        xm.patterns[1]
            .set(0, 0, effect(kExtended, 0x60))
            .set(3, 0, effect(kExtended, 0x61))
            .set(3, 1, effect(kJump, 0));
        cases.push_back({"loop_end_and_jump_in_one_row",
                         xm,
                         {"\n  1 jump, break or loop that the tracker follows",
                          "position 01 pattern 01 row 03 channel 2: B00 jumps to position 00 row 00"},
                         {"E61 plays rows"}});
    }
    {
        // A break, then on a later channel a loop that jumps back: the
        // tracker breaks to the loop's row, and says why.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {tune(8), tune(16)};
        xm.patterns[0]
            .set(2, 1, effect(kExtended, 0x60))
            .set(5, 0, effect(kBreak, 0x10))
            .set(5, 1, effect(kExtended, 0x61));
        cases.push_back({"break_then_loop_in_one_row",
                         xm,
                         {"position 00 pattern 00 row 05 channel 1: D10 breaks to position 01 row 02, the row that "
                          "channel 2's pattern loop in this row goes back to; the player plays on to row 07"},
                         {"E61 plays rows", "row 0A (10)"}});
    }
    return cases;
}

class ReportSays : public ::testing::TestWithParam<SaysCase> {};

TEST_P(ReportSays, WhatItMustAndNothingItMustNot) {
    const SaysCase& c = GetParam();
    const fixture::Report report = fixture::reportInMemory(c.xm.build());
    ASSERT_FALSE(report.error);
    for (const std::string& said : c.says)
        EXPECT_NE(report.text.find(said), std::string::npos) << said << "\n" << report.text;
    for (const std::string& said : c.saysNot)
        EXPECT_EQ(report.text.find(said), std::string::npos) << said << "\n" << report.text;
    for (const std::string& said : c.pageSays) EXPECT_NE(report.html.find(said), std::string::npos) << said;
    for (const std::string& said : c.pageSaysNot) EXPECT_EQ(report.html.find(said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportSays, ::testing::ValuesIn(saysCases()),
                         [](const auto& info) { return std::string(info.param.name); });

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
    songs.emplace_back("every_kind_left_out", everyKind().build());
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

// A page that fits within its limit of 64 KB, 65,536 bytes, is drawn whole.
// One-row patterns that differ in many ways make a page far larger than the
// song source, so that the limit stays 64 KB; a longer file name, which the
// title and the heading show, then grows the page 80 bytes at a time to the
// first one that does not fit: the last page drawn whole is just under the
// limit.
TEST(Page, ThatFitsItsLimitIsDrawnWhole) {
    constexpr std::size_t kLimit = 64 * 1024;
    constexpr std::string_view kCut = "size limit";  // what every part left out says
    const auto module = [](int patterns) {
        XmBuilder xm;
        xm.channels = 4;
        xm.orders.clear();
        for (int pattern = 0; pattern < patterns; ++pattern) {
            fixture::PatternSpec row = rowsOf(1);
            row.set(0, 0, tone(static_cast<std::uint8_t>(24 + pattern % 47)))
                .set(0, 1, Cell{static_cast<std::uint8_t>(80 + pattern % 16), 1, 0x40, 3, 0x20})
                .set(0, 2, tone(50, 2))
                .set(0, 3, Cell{40, 5, 0, 0xE, 0x62});
            xm.patterns.push_back(row);
            xm.orders.push_back(static_cast<std::uint8_t>(pattern));
        }
        return xm.build();
    };
    // The most patterns whose page, with a short name, is drawn whole.
    int patterns = 1;
    while (fixture::reportInMemory(module(patterns + 1), "m.xm").html.find(kCut) == std::string::npos) ++patterns;
    const Bytes bytes = module(patterns);
    ASSERT_LT(pageLimit(fixture::reportInMemory(bytes).songSource.size()), kLimit + 1);
    std::string lastWhole;
    for (std::string name = "m.xm";; name.insert(0, std::string(40, 'n'))) {
        const std::string html = fixture::reportInMemory(bytes, name).html;
        if (html.find(kCut) != std::string::npos) break;
        lastWhole = html;
        ASSERT_LT(name.size(), 100000u) << "the page grows with the name";
    }
    EXPECT_LE(lastWhole.size(), kLimit);
    // 64 KB are 65,536 bytes, not 64,000. (The page keeps room for each
    // kind's folded places in full, so it is cut a few hundred bytes before
    // the limit itself.)
    constexpr std::size_t kDecimalKilobytes = 64 * 1000;
    EXPECT_GT(lastWhole.size(), kDecimalKilobytes) << "the last page drawn whole";
}

TEST(Page, HasNoScriptAndFetchesNothing) {
    const fixture::Report report = fixture::reportInMemory(busiestSong().build());
    for (const char* banned : {"<script", "http:", "https:", "src=", "@import", "url("})
        EXPECT_EQ(report.html.find(banned), std::string::npos) << banned;
}

// The player's version of every module with a golden report (modbake-report
// --xm): modbake reads the song back from it, but where it cannot be the
// player's song exactly, and its report finds no kind of difference.
TEST(PlayerVersion, OfEveryGoldenReportsModuleReadsBackAndDiffersInNothing) {
    std::vector<std::pair<std::string, Bytes>> modules = {{"every_kind_left_out", everyKind().build()},
                                                          {"busiest", busiestSong().build()}};
    for (const CraftedCase& c : craftedCases()) {
        modules.emplace_back(c.name, c.xm.build());
        modules.emplace_back(std::string(c.name) + " fixed", c.fixed.build());
    }
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        // Their F00 gives the player speed 0; the preview has F01 there. The
        // F00 of an unplayed pattern 00 carries to pattern 01 until it is fixed.
        const std::string atSpeedZero = ", speed 0: the preview has F01, since FT2 stops the song at F00; ";
        std::string expected;
        if (name == "every_kind_left_out" || name == "stop_effect" ||
            name.starts_with("speed_zero_from_the_pattern_stored_before"))
            expected = "pattern 00 has tempo byte 01" + atSpeedZero;
        if (name == "speed_zero_from_the_pattern_stored_before")
            expected += "pattern 01 has tempo byte 01" + atSpeedZero;
        EXPECT_EQ(fixture::checkReadBack(module), expected);
        fixture::checkReportOfPreview(module);
    }
}

}  // namespace
}  // namespace modbake
