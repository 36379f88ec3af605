// The fix lines, each applied as a composer would apply it in the tracker:
// the report of the fixed module no longer has the kind, and has no kind
// that the module did not have, where the fix that the line gave before
// added one (a tone cut by a split, thirty-one by patterns of a row, repeated
// notes by rows written out for a delay, a tone cut off by a note moved onto
// its channel, a key off that has no row to go to).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "report/facts.h"
#include "report/wording.h"
#include "support/report_support.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Cell;
using fixture::keyOff;
using fixture::PatternSpec;
using fixture::rowsOf;
using fixture::speed;
using fixture::tone;
using fixture::XmBuilder;
using report::Difference;

constexpr std::uint8_t kC4 = 49;
constexpr std::uint8_t kE4 = 53;  // a drum key
constexpr std::uint8_t kExtended = 0xE;
constexpr std::uint8_t kSpeedEffect = 0xF;
constexpr std::uint8_t kDrum = 2;

// A tune of one tone every four rows on channel 1.
PatternSpec tune(std::uint16_t rows) {
    PatternSpec pattern = rowsOf(rows);
    for (int row = 0; row < rows; row += 4) pattern.set(row, 0, tone(static_cast<std::uint8_t>(30 + row / 4)));
    return pattern;
}

// The rows of `pattern` from `first` on, `rows` of them, as a pattern of
// their own.
PatternSpec rowsFrom(const PatternSpec& pattern, int first, std::uint16_t rows) {
    PatternSpec part = rowsOf(rows);
    for (const auto& [at, cell] : pattern.cells)
        if (at.first >= first && at.first < first + rows) part.cells[{at.first - first, at.second}] = cell;
    return part;
}

// A swing spread at one speed: row r of `pattern`, played at `speedOf(r)`,
// becomes `speedOf(r) / divisor` rows, the row then empty rows, from
// `first` on for `rows` rows, without the speed effects on `speedChannel`,
// and Speed `divisor` on row 00 there.
PatternSpec spread(const PatternSpec& pattern, int first, int rows, const std::function<int(int)>& speedOf, int divisor,
                   int speedChannel) {
    std::vector<int> at(static_cast<std::size_t>(rows) + 1, 0);
    for (int row = 0; row < rows; ++row) at[row + 1] = at[row] + speedOf(first + row) / divisor;
    PatternSpec spreadOut = rowsOf(static_cast<std::uint16_t>(at[rows]));
    for (const auto& [place, cell] : pattern.cells) {
        const int row = place.first - first;
        if (row < 0 || row >= rows || place.second == speedChannel) continue;
        spreadOut.cells[{at[row], place.second}] = cell;
    }
    spreadOut.set(0, speedChannel, speed(static_cast<std::uint8_t>(divisor)));
    return spreadOut;
}

struct FixCase {
    const char* name;
    XmBuilder xm;
    Difference kind;
    std::vector<std::string> says;     // in the kind's fix line or at its first place
    std::vector<std::string> saysNot;  // nowhere in the kind's lines
    XmBuilder fixed;                   // the module with the fix applied as the line says
};

void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

std::vector<FixCase> fixCases() {
    std::vector<FixCase> cases;
    {
        // F03 at row 14 of a 64-row pattern, while channel 1 holds C-4 from row
        // 00 and channel 2 the tone of row 10: split there, each part with its
        // speed, both tones struck again.
        XmBuilder xm;
        xm.patterns = {rowsOf(64)};
        xm.patterns[0].set(0, 0, tone(kC4)).set(0x14, 1, speed(3));
        for (int row = 0; row < 64; row += 8) xm.patterns[0].set(row, 1, tone(static_cast<std::uint8_t>(60 + row / 8)));
        XmBuilder fixed = xm;
        fixed.orders = {0, 1};
        fixed.patterns = {rowsFrom(xm.patterns[0], 0, 0x14), rowsFrom(xm.patterns[0], 0x14, 64 - 0x14)};
        fixed.patterns[0].set(0, 1, Cell{60, 1, 0, kSpeedEffect, 6});
        fixed.patterns[1].set(0, 0, tone(kC4)).set(0, 1, Cell{62, 1, 0, kSpeedEffect, 3});
        cases.push_back({"speed_change_split",
                         xm,
                         Difference::SpeedInPattern,
                         {"Split the pattern at each row where the speed changes",
                          "strike the notes still sounding there again on the new pattern's row 00"},
                         {"swing"},
                         fixed});
    }
    {
        // Speed 6 and 3 in turn on every row of 16: Speed 3 on row 00, each
        // row at 6 over two rows.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        const auto speedOf = [](int row) { return row % 2 == 0 ? 6 : 3; };
        for (int row = 0; row < 16; ++row) xm.patterns[0].set(row, 1, speed(static_cast<std::uint8_t>(speedOf(row))));
        XmBuilder fixed = xm;
        fixed.patterns = {spread(xm.patterns[0], 0, 16, speedOf, 3, 1)};
        cases.push_back({"swing_spread",
                         xm,
                         Difference::SpeedInPattern,
                         {"Pattern 00's swing of Speed 6 and 3: set Speed 3 on row 00",
                          "(Speed 6 over 2 rows, Speed 3 over 1 row: the row, then empty rows), which keeps the length "
                          "and the feel, in 24 rows."},
                         {"average", "Split"},
                         fixed});
    }
    {
        // Speed 5 and 3 in turn: spread at Speed 1, or at Speed 4, the
        // average, which loses the feel.
        XmBuilder xm;
        xm.patterns = {tune(16)};
        const auto speedOf = [](int row) { return row % 2 == 0 ? 5 : 3; };
        for (int row = 0; row < 16; ++row) xm.patterns[0].set(row, 1, speed(static_cast<std::uint8_t>(speedOf(row))));
        XmBuilder spreadOut = xm;
        spreadOut.patterns = {spread(xm.patterns[0], 0, 16, speedOf, 1, 1)};
        const std::vector<std::string> says = {"set Speed 1 on row 00", "in 64 rows.",
                                               "Or set Speed 4, its average, on row 00 alone: that keeps the length, "
                                               "but the feel of the swing is lost."};
        cases.push_back({"swing_spread_at_1", xm, Difference::SpeedInPattern, says, {}, spreadOut});
        XmBuilder average = xm;
        average.patterns = {tune(16)};
        average.patterns[0].set(0, 1, speed(4));
        cases.push_back({"swing_at_its_average", xm, Difference::SpeedInPattern, says, {}, average});
    }
    {
        // Speed 5 and 4 in turn on 64 rows spread to 288 rows at Speed 1:
        // split first, each half spread.
        XmBuilder xm;
        xm.patterns = {tune(64)};
        const auto speedOf = [](int row) { return row % 2 == 0 ? 5 : 4; };
        for (int row = 0; row < 64; ++row) xm.patterns[0].set(row, 1, speed(static_cast<std::uint8_t>(speedOf(row))));
        XmBuilder fixed = xm;
        fixed.orders = {0, 1};
        fixed.patterns = {spread(xm.patterns[0], 0, 32, speedOf, 1, 1), spread(xm.patterns[0], 32, 32, speedOf, 1, 1)};
        cases.push_back({"swing_split_then_spread",
                         xm,
                         Difference::SpeedInPattern,
                         {"in 288 rows: more than the 256 a pattern holds, so split it first."},
                         {"average"},
                         fixed});
    }
    {
        // EE3 in row 02, which holds a tone and a drum: the row, then three
        // empty rows.
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {tune(8)};
        xm.patterns[0].set(2, 0, tone(40)).set(2, 1, Cell{0, 0, 0, kExtended, 0xE3}).set(2, 2, tone(kC4, kDrum));
        XmBuilder fixed = xm;
        fixed.patterns = {rowsOf(11)};
        for (const auto& [at, cell] : xm.patterns[0].cells)
            if (at != std::pair{2, 1})
                fixed.patterns[0].cells[{at.first > 2 ? at.first + 3 : at.first, at.second}] = cell;
        cases.push_back({"pattern_delay",
                         xm,
                         Difference::PatternDelay,
                         {"Remove the EEx and follow the row with x empty rows"},
                         {"repeat the rows"},
                         fixed});
    }
    {
        // An instrument 1 note on channel 3 in row 04, where channel 1 is
        // empty after its key off and channel 2 holds a tone.
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(37)).set(2, 0, keyOff()).set(0, 1, tone(44)).set(4, 2, tone(41));
        XmBuilder fixed = xm;
        fixed.patterns[0].cells.erase({4, 2});
        fixed.patterns[0].set(4, 0, tone(41));
        cases.push_back({"note_to_a_free_tone_channel",
                         xm,
                         Difference::ToneOnDrumChannels,
                         {"Move a note to channel 1 or 2 only where its place names that channel free",
                          "pattern 00 row 04 channel 3: E-3: channel 1 is free here"},
                         {"channel 2 is free"},
                         fixed});
    }
    {
        // The same note where channel 1's tone sounds and channel 2's entry
        // is taken: no tone channel is free, so it becomes a drum.
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(37)).set(4, 1, tone(44)).set(4, 2, tone(kE4));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(4, 2, tone(kE4, kDrum));
        cases.push_back({"no_tone_channel_free",
                         xm,
                         Difference::ToneOnDrumChannels,
                         {"No tone channel is free where these notes are",
                          "pattern 00 row 04 channel 3: E-4: no tone channel is free here"},
                         {"Move a note"},
                         fixed});
    }
    {
        // C-4 struck again on the next row: the second one row later, a key
        // off in its place.
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(kC4)).set(1, 0, tone(kC4));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(1, 0, keyOff()).set(2, 0, tone(kC4));
        cases.push_back({"repeated_note_on_the_next_row",
                         xm,
                         Difference::RepeatedNote,
                         {"The notes are on consecutive rows: move the second note one row later",
                          "C-4 again on the next row: heard as C-4 held"},
                         {"Put a key off between"},
                         fixed});
    }
    {
        // C-4 struck again four rows later: a key off between, as before.
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(0, 0, tone(kC4)).set(4, 0, tone(kC4));
        XmBuilder fixed = xm;
        fixed.patterns[0].set(3, 0, keyOff());
        cases.push_back({"repeated_note_rows_apart",
                         xm,
                         Difference::RepeatedNote,
                         {"Put a key off between the repeated notes (it costs one silent row)."},
                         {"consecutive"},
                         fixed});
    }
    return cases;
}

// The kind's lines in the text: its title, its fix and its places.
std::string kindLines(const std::string& text, const std::string& title) {
    const std::size_t start = text.find("  " + title);
    if (start == std::string::npos) return {};
    std::size_t end = start;
    do end = text.find('\n', end + 1);
    while (end != std::string::npos && text.compare(end + 1, 4, "    ") == 0);
    return text.substr(start, end - start);
}

std::vector<Difference> kindsOf(const report::Facts& facts) {
    std::vector<Difference> kinds;
    for (const report::KindFacts& kind : facts.kinds) kinds.push_back(kind.kind);
    return kinds;
}

class FixLine : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixLine, AppliedRemovesItsKindAndAddsNone) {
    const FixCase& c = GetParam();
    const auto before = fixture::factsOf(c.xm.build());
    ASSERT_FALSE(before->converted.error);
    const report::KindFacts* kind = fixture::kindIn(before->facts, c.kind);
    ASSERT_NE(kind, nullptr) << report::kindName(c.kind);
    const std::string text = fixture::reportInMemory(c.xm.build()).text;
    const std::string lines = kindLines(text, report::kindTitle(c.kind, kind->count));
    ASSERT_NE(lines.find("Fix: " + report::fixLine(*kind, before->facts)), std::string::npos) << text;
    for (const std::string& said : c.says) EXPECT_NE(lines.find(said), std::string::npos) << said << "\n" << lines;
    for (const std::string& unsaid : c.saysNot)
        EXPECT_EQ(lines.find(unsaid), std::string::npos) << unsaid << "\n" << lines;

    const auto after = fixture::factsOf(c.fixed.build());
    ASSERT_FALSE(after->converted.error);
    const std::vector<Difference> had = kindsOf(before->facts);
    const std::string fixedText = fixture::reportInMemory(c.fixed.build()).text;
    EXPECT_EQ(fixture::kindIn(after->facts, c.kind), nullptr) << fixedText;
    for (const Difference added : kindsOf(after->facts))
        EXPECT_TRUE(std::find(had.begin(), had.end(), added) != had.end())
            << "added: " << report::kindName(added) << "\n"
            << fixedText;
    EXPECT_NE(after->facts.verdict, report::Verdict::PlaysNothing);
    // Each fix keeps the song as long as the tracker plays it.
    EXPECT_EQ(after->facts.tracker.ticks, before->facts.tracker.ticks) << fixedText;
}

INSTANTIATE_TEST_SUITE_P(Cases, FixLine, ::testing::ValuesIn(fixCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modbake
