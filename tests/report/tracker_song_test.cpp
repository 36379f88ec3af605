// The song as FT2 plays it, walked from the scan alone: where it goes, how
// long it lasts and where it stops.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "report/facts.h"
#include "report/scan.h"
#include "report/tracker_song.h"
#include "report/wording.h"
#include "song/convert.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::Cell;
using fixture::rowsOf;
using fixture::XmBuilder;

constexpr std::uint8_t kJump = 0xB;
constexpr std::uint8_t kBreak = 0xD;
Cell effect(std::uint8_t type, std::uint8_t parameter) { return Cell{0, 0, 0, type, parameter}; }

report::TrackerSong walk(const XmBuilder& xm) {
    const Bytes bytes = xm.build();
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(bytes.data(), bytes.size()), &scan);
    EXPECT_FALSE(converted.error);
    return report::walkTrackerSong(scan.scan(), converted.song.loopPosition);
}

// Without course effects the walk plays every position once, from row 00,
// and comes back to the restart position.
TEST(TrackerSong, PlaysTheOrderListOnceAndComesBackToTheRestart) {
    XmBuilder xm;
    xm.patterns = {rowsOf(16), rowsOf(8)};
    xm.orders = {0, 1, 0};
    xm.restart = 1;
    const report::TrackerSong song = walk(xm);
    EXPECT_EQ(song.rows, 16u + 8 + 16);
    EXPECT_EQ(song.ticks, 6u * song.rows);
    EXPECT_TRUE(song.cameBack);
    EXPECT_EQ(song.backPosition, 1u);
    EXPECT_EQ(song.backRow, 0u);
    EXPECT_EQ(song.entered, (std::vector<std::uint32_t>{0, 1, 2, 1}));
    EXPECT_TRUE(song.events.empty());
}

// A jump back ends the song where it lands on a row played; a break goes on
// at its row of the next position, its digits read as decimal.
TEST(TrackerSong, FollowsJumpsAndBreaks) {
    XmBuilder xm;
    xm.patterns = {rowsOf(32), rowsOf(32)};
    xm.orders = {0, 1};
    xm.patterns[0].set(3, 1, effect(kBreak, 0x16));
    xm.patterns[1].set(19, 0, effect(kJump, 1));
    const report::TrackerSong song = walk(xm);
    // Position 0 rows 00-03, position 1 rows 10-13 (16 to 19), then the jump
    // to position 1 row 00, which plays on to row 10, played already.
    EXPECT_EQ(song.rows, 4u + 4 + 16);
    EXPECT_TRUE(song.cameBack);
    EXPECT_EQ(song.backPosition, 1u);
    EXPECT_EQ(song.backRow, 16u);
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[0].toPosition, 1u);
    EXPECT_EQ(song.events[0].toRow, 16u);
    EXPECT_EQ(song.events[1].toPosition, 1u);
    EXPECT_EQ(song.events[1].toRow, 0u);
}

constexpr std::uint8_t kExtended = 0xE;

// Walks whose length shows where a break, a loop or a delay sends the
// tracker: the rows FT2 plays before it comes back to a row it has played.
struct WalkCase {
    const char* name;
    XmBuilder xm;
    std::uint64_t rows;
    std::uint64_t ticks;
    std::uint32_t backPosition;
    std::uint32_t backRow;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

std::vector<WalkCase> walkCases() {
    std::vector<WalkCase> cases;
    {
        // D63 at row 09 breaks to row 3F (63), the highest a break reaches:
        // rows 00-09, then rows 3F-7F of the next pattern.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(16), rowsOf(128)};
        xm.patterns[0].set(9, 0, effect(kBreak, 0x63));
        cases.push_back({"break_to_row_63", xm, 10 + 65, 6 * 75, 0, 0});
    }
    {
        // D40 at row 09 into a pattern of 32 rows, which has no row 40: the
        // tracker goes on at its row 00, and plays all of it.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(16), rowsOf(32)};
        xm.patterns[0].set(9, 0, effect(kBreak, 0x40));
        cases.push_back({"break_past_the_next_patterns_rows", xm, 10 + 32, 6 * 42, 0, 0});
    }
    {
        // A loop's end (E61) and a jump back (B00) in one row: the jump is
        // taken, the loop ends with its position, and the walk comes back to
        // position 00 row 00 after rows 00-07 and 00-03.
        XmBuilder xm;
        xm.orders = {0, 1};
        xm.patterns = {rowsOf(8), rowsOf(16)};
        xm.patterns[1]
            .set(0, 0, effect(kExtended, 0x60))
            .set(3, 0, effect(kExtended, 0x61))
            .set(3, 1, effect(kJump, 0));
        cases.push_back({"loop_end_and_jump_in_one_row", xm, 8 + 4, 6 * 12, 0, 0});
    }
    {
        // EE0 delays nothing: the row plays once, at its speed.
        XmBuilder xm;
        xm.patterns = {rowsOf(8)};
        xm.patterns[0].set(2, 0, effect(kExtended, 0xE0));
        cases.push_back({"delay_of_none", xm, 8, 6 * 8, 0, 0});
    }
    return cases;
}

class TrackerWalkLength : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TrackerWalkLength, RowsAndTicksUntilItComesBack) {
    const WalkCase& c = GetParam();
    const report::TrackerSong song = walk(c.xm);
    EXPECT_EQ(song.rows, c.rows);
    EXPECT_EQ(song.ticks, c.ticks);
    EXPECT_FALSE(song.bounded);
    EXPECT_TRUE(song.cameBack);
    EXPECT_EQ(song.backPosition, c.backPosition);
    EXPECT_EQ(song.backRow, c.backRow);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerWalkLength, ::testing::ValuesIn(walkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One break on four channels is one course change, named at the last
// channel, the one FT2 takes; a break to a row the next pattern lacks goes
// to row 00 and says why.
TEST(TrackerSong, ABreakOnFourChannelsIsOneChangeToARowThePatternHas) {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(32), rowsOf(32)};
    xm.orders = {0, 1};
    for (int channel = 0; channel < 4; ++channel) xm.patterns[0].set(8, channel, effect(kBreak, 0x40));
    const Bytes bytes = xm.build();
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(bytes.data(), bytes.size()), &scan);
    ASSERT_FALSE(converted.error);
    const report::Facts facts = report::gatherFacts("t.xm", scan.scan(), converted.song);
    ASSERT_EQ(facts.tracker.events.size(), 1u);
    const report::CourseEvent& event = facts.tracker.events[0];
    EXPECT_EQ(event.channel, 3u);
    EXPECT_EQ(event.toPosition, 1u);
    EXPECT_EQ(event.toRow, 0u);
    EXPECT_EQ(event.missingRow, std::optional<std::uint32_t>(40));
    EXPECT_EQ(report::courseMeaning(event, facts),
              "D40 breaks to position 01 row 00, since pattern 01 has no row 28 (40); the player plays on to row 1F "
              "(31) and then position 01 row 00");
}

}  // namespace
}  // namespace modbake
