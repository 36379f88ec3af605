// The song's length in a tracker, as the report gives it, against libxmp
// playing the same bytes: its duration (whole milliseconds) and the rows it
// plays tick by tick until it first comes back to a row it has played.
//
// Tolerances: rows and ticks exactly; seconds to within a microsecond of the
// ticks libxmp played at the BPM it played them, and to within 1 ms of its
// duration, which it gives in whole milliseconds, cut, not rounded (where
// that estimate is what its player plays; the cases below say where not).
//
// Where libxmp walks a module differently from FastTracker 2, the report
// follows FastTracker 2; those modules are named below with the reason and
// with both figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/facts.h"
#include "report/scan.h"
#include "song/convert.h"
#include "support/run_program.h"
#include "support/xm_builder.h"
#include "support/xmp_reference.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::XmBuilder;

constexpr double kMillisecondsTolerance = 1.0;
constexpr double kSecondsTolerance = 1e-6;
constexpr double kMillisecondsPerSecond = 1000.0;
// What a tracker, and the song source, make of a pattern the module does not store.
constexpr std::uint64_t kMissingPatternRows = 64;

// The report's facts of a module, as modbake-report gathers them.
struct Reported {
    report::EntryScan scan;
    SongResult converted;
    report::Facts facts;
};

std::unique_ptr<Reported> reportOf(const Bytes& module) {
    auto reported = std::make_unique<Reported>();
    reported->converted = convertModule(ByteView(module.data(), module.size()), &reported->scan);
    if (!reported->converted.error)
        reported->facts = report::gatherFacts("tune.xm", reported->scan.scan(), reported->converted.song);
    return reported;
}

double reportedMilliseconds(const report::TrackerSong& tracker) { return tracker.seconds * kMillisecondsPerSecond; }

// libxmp's duration is an estimate made before playing; in a few walks it is
// not what its own player then plays (see the cases below). There the
// played ticks are the reference, and the duration is not compared.
bool durationIsWhatLibxmpPlays(const fixture::ReferenceLength& theirs) {
    return std::abs(theirs.playedSeconds * kMillisecondsPerSecond - theirs.durationMs) <= kMillisecondsTolerance;
}

void expectSameLength(const report::TrackerSong& tracker, const fixture::ReferenceLength& theirs) {
    EXPECT_EQ(tracker.rows, theirs.rows);
    EXPECT_EQ(tracker.ticks, theirs.ticks);
    EXPECT_NEAR(tracker.seconds, theirs.playedSeconds, kSecondsTolerance);
    if (durationIsWhatLibxmpPlays(theirs)) {
        EXPECT_NEAR(reportedMilliseconds(tracker), theirs.durationMs, kMillisecondsTolerance);
    }
    EXPECT_FALSE(tracker.bounded);
    EXPECT_FALSE(tracker.stoppedAt);
}

// `durationDiffers`: why libxmp's duration is not what its own player plays.
void expectSameLengthAsLibxmp(const Bytes& module, const char* durationDiffers = nullptr) {
    const fixture::ReferenceLength theirs = fixture::lengthWithLibxmp(module);
    ASSERT_TRUE(theirs.loaded);
    EXPECT_EQ(durationIsWhatLibxmpPlays(theirs), durationDiffers == nullptr)
        << "duration " << theirs.durationMs << " ms, played " << theirs.playedSeconds * kMillisecondsPerSecond << " ms";
    if (durationDiffers == nullptr) {
        EXPECT_EQ(fixture::knownWalkDifference(module), "");
    }
    const auto ours = reportOf(module);
    ASSERT_FALSE(ours->converted.error);
    expectSameLength(ours->facts.tracker, theirs);
}

Cell effect(std::uint8_t type, std::uint8_t parameter) { return Cell{0, 0, 0, type, parameter}; }
constexpr std::uint8_t kJump = 0x0B;
constexpr std::uint8_t kBreak = 0x0D;
constexpr std::uint8_t kExtended = 0x0E;
constexpr std::uint8_t kSpeed = 0x0F;
Cell jump(std::uint8_t position) { return effect(kJump, position); }
Cell patternBreak(std::uint8_t parameter) { return effect(kBreak, parameter); }
Cell loop(std::uint8_t times) { return effect(kExtended, static_cast<std::uint8_t>(0x60 | times)); }
Cell delay(std::uint8_t times) { return effect(kExtended, static_cast<std::uint8_t>(0xE0 | times)); }

// FT2's own tracker name: libxmp follows FT2's pattern loop, which leaves
// the row it jumps back to as the next pattern's first, only for modules
// that FastTracker 2 or OpenMPT saved.
constexpr const char* kFt2 = "FastTracker v2.00";

// Three stored patterns of 64 rows, at speed 6 and 125 BPM (a row lasts
// 0.12 s), order list 00 01 02, saved by FT2.
XmBuilder threePatterns() {
    XmBuilder xm;
    xm.trackerName = kFt2;
    xm.patterns = {fixture::rowsOf(64), fixture::rowsOf(64), fixture::rowsOf(64)};
    xm.orders = {0, 1, 2};
    return xm;
}

struct WalkCase {
    const char* name;
    XmBuilder xm;
    const char* durationDiffers = nullptr;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Where the walk comes back to a played row by going on to the next row of
// its pattern, rather than by a jump, a break or the end of the order list,
// libxmp's duration leaves out the last row, which its player plays.
constexpr const char* kOneRowShort = "libxmp's duration is one row short of what its player plays";

std::vector<WalkCase> agreeingCases() {
    std::vector<WalkCase> cases;
    const auto add = [&](const char* name, auto change, const char* durationDiffers = nullptr) {
        XmBuilder xm = threePatterns();
        change(xm);
        cases.push_back({name, xm, durationDiffers});
    };
    add("straight_through", [](XmBuilder&) {});
    add("restart_position_1", [](XmBuilder& xm) { xm.restart = 1; });
    // Dxx's parameter is read as two decimal digits: D10 is row 10, D1A row 20,
    // and D99, above 63, row 0.
    add("break_d10", [](XmBuilder& xm) { xm.patterns[0].set(8, 0, patternBreak(0x10)); });
    add("break_d1a", [](XmBuilder& xm) { xm.patterns[0].set(8, 0, patternBreak(0x1A)); });
    add("break_d99_to_row_0", [](XmBuilder& xm) { xm.patterns[0].set(8, 1, patternBreak(0x99)); });
    // D63 is the highest row a break reaches: row 3F of the next pattern.
    add("break_d63_to_row_63", [](XmBuilder& xm) { xm.patterns[0].set(8, 0, patternBreak(0x63)); });
    add("break_at_the_last_position_to_the_restart", [](XmBuilder& xm) {
        xm.restart = 1;
        xm.patterns[2].set(8, 0, patternBreak(0x10));
    });
    // Position 1 is entered at row 20; the break at the end goes back to its
    // row 5, not yet played, and plays on to row 20.
    add(
        "break_to_unplayed_rows_of_the_restart_position",
        [](XmBuilder& xm) {
            xm.restart = 1;
            xm.patterns[0].set(8, 0, patternBreak(0x20));
            xm.patterns[2].set(8, 1, patternBreak(0x05));
        },
        kOneRowShort);
    // The same, entered at row 20 and coming back from the end at row 0.
    add(
        "restart_position_entered_by_a_break",
        [](XmBuilder& xm) {
            xm.orders = {0, 1};
            xm.restart = 1;
            xm.patterns[0].set(8, 0, patternBreak(0x20));
        },
        kOneRowShort);
    add("jump_forward", [](XmBuilder& xm) { xm.patterns[0].set(4, 1, jump(2)); });
    add("jump_back_comes_back", [](XmBuilder& xm) { xm.patterns[1].set(10, 0, jump(0)); });
    add("jump_to_its_own_position", [](XmBuilder& xm) { xm.patterns[1].set(10, 0, jump(1)); });
    // Past the end with restart position 0: FT2 and libxmp both go to position 0.
    add("jump_past_the_end", [](XmBuilder& xm) { xm.patterns[0].set(4, 1, jump(5)); });
    // In one row, a jump and a break: the break's row holds when it comes on
    // a later channel than the jump; a later jump sets row 0 again.
    add("jump_then_break_in_one_row",
        [](XmBuilder& xm) { xm.patterns[0].set(4, 0, jump(2)).set(4, 1, patternBreak(0x05)); });
    add("break_then_jump_in_one_row",
        [](XmBuilder& xm) { xm.patterns[0].set(4, 0, patternBreak(0x05)).set(4, 1, jump(2)); });
    add("loop_rows_0_to_3_twice_more", [](XmBuilder& xm) { xm.patterns[0].set(0, 0, loop(0)).set(3, 0, loop(2)); });
    add("loop_without_its_start_from_row_0", [](XmBuilder& xm) { xm.patterns[1].set(0, 0, loop(1)); });
    // Each channel counts its own loop.
    add("loops_on_two_channels", [](XmBuilder& xm) {
        xm.patterns[0].set(2, 0, loop(0)).set(3, 0, loop(2)).set(0, 1, loop(0)).set(5, 1, loop(1));
    });
    add("delay_ee2", [](XmBuilder& xm) { xm.patterns[0].set(5, 0, delay(2)); });
    add("delay_ee0_is_none", [](XmBuilder& xm) { xm.patterns[0].set(5, 0, delay(0)); });
    // A loop's end and a jump back in one row: the jump is taken.
    add("loop_end_and_jump_in_one_row",
        [](XmBuilder& xm) { xm.patterns[1].set(0, 0, loop(0)).set(3, 0, loop(1)).set(3, 1, jump(0)); });
    add(
        "two_delays_in_one_row_the_last_counts",
        [](XmBuilder& xm) { xm.patterns[0].set(5, 0, delay(2)).set(5, 1, delay(4)); },
        "libxmp's duration adds both delays, where its player, as FT2, plays the row 4 + 1 times");
    add("delay_inside_a_loop",
        [](XmBuilder& xm) { xm.patterns[0].set(0, 0, loop(0)).set(3, 0, loop(2)).set(2, 1, delay(1)); });
    add("jump_inside_a_loop",
        [](XmBuilder& xm) { xm.patterns[0].set(2, 0, loop(0)).set(6, 0, loop(3)).set(4, 1, jump(2)); });
    // Row 5 loops back to row 0, the start of every channel's loop until an
    // E60 says otherwise.
    // Saved by another tracker: for FT2's, libxmp would start the next
    // pattern at the E60's row 0A, where FT2 starts it at row 00, the row
    // the loop jumped back to (see tracker_walk_openmpt_test.cpp, e60_alone).
    add(
        "loop_end_before_its_start",
        [](XmBuilder& xm) {
            xm.trackerName = "modbake fixture";
            xm.patterns[0].set(10, 0, loop(0)).set(5, 0, loop(2));
        },
        "libxmp's duration is one row short of what its player plays");
    add(
        "delay_and_break_in_one_row",
        [](XmBuilder& xm) { xm.patterns[0].set(5, 0, delay(2)).set(5, 1, patternBreak(0x10)); },
        "libxmp's duration leaves out one of the delayed row's plays, which its player plays");
    add(
        "speed_set_in_a_delayed_row",
        [](XmBuilder& xm) { xm.patterns[0].set(5, 0, delay(3)).set(5, 1, effect(kSpeed, 2)); },
        "libxmp's duration counts the delayed row's repeats at the speed before the row's own, where its player, "
        "as FT2, plays them at speed 2");
    add("loop_in_a_pattern_played_twice", [](XmBuilder& xm) {
        xm.orders = {0, 1, 0, 2};
        xm.patterns[0].set(0, 0, loop(0)).set(3, 0, loop(1));
    });
    add("jump_back_into_a_loop", [](XmBuilder& xm) {
        xm.patterns[0].set(20, 0, loop(0)).set(30, 0, loop(1));
        xm.patterns[0].set(8, 1, patternBreak(0x25));
        xm.orders = {1, 0, 2};
    });
    add("speed_and_bpm_in_mid_pattern", [](XmBuilder& xm) {
        xm.patterns[0].set(0, 0, effect(kSpeed, 3)).set(32, 1, effect(kSpeed, 0x21));
        xm.patterns[1].set(7, 0, effect(kSpeed, 0x80)).set(9, 1, effect(kSpeed, 1));
    });
    add("header_bpm_132", [](XmBuilder& xm) { xm.defaultBpm = 132; });
    add("patterns_of_other_lengths", [](XmBuilder& xm) {
        xm.patterns[0] = fixture::rowsOf(1);
        xm.patterns[1] = fixture::rowsOf(256);
        xm.patterns[2] = fixture::rowsOf(17);
        xm.patterns[1].set(200, 0, patternBreak(0x10));
    });
    // An order naming the pattern just past the stored ones: libxmp stores an
    // empty pattern of 64 rows there, as FT2 plays it.
    add("order_names_the_pattern_after_the_stored", [](XmBuilder& xm) { xm.orders = {0, 3, 1}; });
    return cases;
}

class TrackerWalkAgreesWithLibxmp : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TrackerWalkAgreesWithLibxmp, InRowsTicksAndSeconds) {
    expectSameLengthAsLibxmp(GetParam().xm.build(), GetParam().durationDiffers);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerWalkAgreesWithLibxmp, ::testing::ValuesIn(agreeingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where libxmp walks differently from FT2, both figures, worked out by hand:
// the report's are FT2's.
struct DifferingCase {
    const char* name;
    const char* why;
    XmBuilder xm;
    std::uint64_t ft2Rows;
    std::uint64_t libxmpRows;
    std::optional<report::WalkDifference> named;  // how the report says so
};

void PrintTo(const DifferingCase& c, std::ostream* os) { *os << c.name; }

std::vector<DifferingCase> differingCases() {
    std::vector<DifferingCase> cases;
    {
        // Rows 0 to 8 of position 0, then position 1 from row 0.
        XmBuilder xm = threePatterns();
        xm.patterns[1] = fixture::rowsOf(128);
        xm.patterns[0].set(8, 0, patternBreak(0x70));
        cases.push_back({"break_past_row_63",
                         "D70 is row 70, above 63: FT2 breaks to row 0; libxmp goes to row 70 of a pattern that has it",
                         xm, 9 + 128 + 64, 9 + 58 + 64, report::WalkDifference::BreakPastRow63});
    }
    {
        XmBuilder xm = threePatterns();
        xm.orders = {0, 5, 1};
        cases.push_back({"order_names_a_pattern_not_stored",
                         "FT2 plays pattern 05, not stored, as 64 empty rows; libxmp leaves the position out", xm,
                         3 * 64, 2 * 64, report::WalkDifference::MissingPattern});
    }
    return cases;
}

class TrackerWalkDiffersFromLibxmp : public ::testing::TestWithParam<DifferingCase> {};

TEST_P(TrackerWalkDiffersFromLibxmp, AndTheReportFollowsFt2) {
    const DifferingCase& c = GetParam();
    SCOPED_TRACE(c.why);
    const Bytes module = c.xm.build();
    const fixture::ReferenceLength theirs = fixture::lengthWithLibxmp(module);
    ASSERT_TRUE(theirs.loaded);
    EXPECT_NE(fixture::knownWalkDifference(module), "");
    EXPECT_EQ(theirs.rows, c.libxmpRows) << "libxmp walks this module otherwise than it did";
    const auto ours = reportOf(module);
    ASSERT_FALSE(ours->converted.error);
    const report::TrackerSong& tracker = ours->facts.tracker;
    EXPECT_EQ(tracker.rows, c.ft2Rows);
    // Every row here is six ticks at 125 BPM: 0.12 s.
    EXPECT_NEAR(tracker.seconds, 0.12 * static_cast<double>(c.ft2Rows), 1e-6);
    if (c.named) {
        EXPECT_NE(std::find(tracker.libxmpDiffers.begin(), tracker.libxmpDiffers.end(), *c.named),
                  tracker.libxmpDiffers.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerWalkDiffersFromLibxmp, ::testing::ValuesIn(differingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// F00: FT2 stops the song at that row, whose notes sound and which never
// ends; libxmp ignores the effect and plays on. The length counts the rows
// before it and the time until it.
TEST(TrackerWalkDiffersFromLibxmp, F00StopsTheSongWhereLibxmpPlaysOn) {
    XmBuilder xm = threePatterns();
    xm.patterns[1].set(8, 1, effect(kSpeed, 0));
    const Bytes module = xm.build();
    const fixture::ReferenceLength theirs = fixture::lengthWithLibxmp(module);
    ASSERT_TRUE(theirs.loaded);
    EXPECT_EQ(theirs.rows, 3u * 64u);
    EXPECT_NE(fixture::knownWalkDifference(module), "");
    const auto ours = reportOf(module);
    const report::TrackerSong& tracker = ours->facts.tracker;
    ASSERT_TRUE(tracker.stoppedAt);
    EXPECT_EQ(tracker.stoppedAt->pattern, 1u);
    EXPECT_EQ(tracker.stoppedAt->position, std::optional<std::uint32_t>(1));
    EXPECT_EQ(tracker.stoppedAt->mark.row, 8u);
    EXPECT_EQ(tracker.stoppedAt->mark.channel, 1u);
    // Position 0, then rows 0 to 7 of position 1, at 0.12 s a row.
    EXPECT_EQ(tracker.rows, 64u + 8u);
    EXPECT_NEAR(tracker.seconds, 0.12 * (64 + 8), kSecondsTolerance);
    EXPECT_FALSE(tracker.cameBack);
    EXPECT_NE(std::find(tracker.libxmpDiffers.begin(), tracker.libxmpDiffers.end(), report::WalkDifference::StopEffect),
              tracker.libxmpDiffers.end());
}

// A jump past the end of the order list with a restart position other than
// 0: libxmp's player goes on at position 0, row 0 (and so its walk ends
// there); the report, as the rule it follows for FT2, goes to the restart
// position.
TEST(TrackerWalkDiffersFromLibxmp, JumpPastTheEndWithARestartPosition) {
    XmBuilder xm = threePatterns();
    xm.restart = 1;
    xm.patterns[0].set(4, 1, jump(5));
    const Bytes module = xm.build();
    const fixture::ReferenceLength theirs = fixture::lengthWithLibxmp(module);
    ASSERT_TRUE(theirs.loaded);
    EXPECT_EQ(theirs.rows, 5u);
    EXPECT_NE(fixture::knownWalkDifference(module), "");
    const report::TrackerSong tracker = reportOf(module)->facts.tracker;
    EXPECT_EQ(tracker.rows, 5u + 64u + 64u);
    EXPECT_NE(
        std::find(tracker.libxmpDiffers.begin(), tracker.libxmpDiffers.end(), report::WalkDifference::JumpPastEnd),
        tracker.libxmpDiffers.end());
}

// The real modules: libxmp's figures, the report's, and the player's rows
// (every order position once) against the stored patterns' rows as libxmp
// reads them. A module that libxmp is known to walk otherwise than FT2 is
// named in the table with the reason, and its lengths are not compared.
TEST(Corpus, TrackerLengthIsLibxmps) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    std::string table = "module                  libxmp ms  report ms  libxmp rows  report rows  player rows\n";
    std::size_t compared = 0;
    for (const fs::path& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const Bytes module = fixture::readBytes(path);
        const fixture::ReferenceLength theirs = fixture::lengthWithLibxmp(module);
        ASSERT_TRUE(theirs.loaded);
        const auto ours = reportOf(module);
        ASSERT_FALSE(ours->converted.error);
        const std::string difference = fixture::knownWalkDifference(module);
        if (difference.empty()) {
            expectSameLength(ours->facts.tracker, theirs);
            ++compared;
        }
        const fixture::ReferenceModule stored = fixture::loadWithLibxmp(path.string());
        std::uint64_t playerRows = 0;
        for (const std::uint8_t pattern : ours->converted.song.orders)
            playerRows += pattern < stored.patterns.size() ? static_cast<std::uint64_t>(stored.patterns[pattern].rows)
                                                           : kMissingPatternRows;
        EXPECT_EQ(ours->facts.player.rows, playerRows);
        char line[160];
        std::snprintf(line, sizeof line, "%-22s %10d %10.1f %12llu %12llu %12llu", path.filename().c_str(),
                      theirs.durationMs, reportedMilliseconds(ours->facts.tracker),
                      static_cast<unsigned long long>(theirs.rows),
                      static_cast<unsigned long long>(ours->facts.tracker.rows),
                      static_cast<unsigned long long>(ours->facts.player.rows));
        table += line;
        if (!difference.empty()) table += "  not compared: " + difference;
        if (!durationIsWhatLibxmpPlays(theirs))
            table += "  libxmp plays " + std::to_string(theirs.playedSeconds * kMillisecondsPerSecond) + " ms";
        table += "\n";
    }
    std::printf("%s", table.c_str());
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace modbake
