// The song's course as FT2 plays it, against libopenmpt, which follows FT2,
// and libxmp, on crafted modules that show one behaviour each: the rows
// libopenmpt begins until it first comes back, from another position, to a
// row it has played; libxmp's rows, counted the same way; and the report's
// walk, with the events it names. Each case says its tracker name (libxmp
// follows FT2's pattern loop carry only for FastTracker's and OpenMPT's),
// and where a library plays otherwise than FT2, why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/facts.h"
#include "report/scan.h"
#include "song/convert.h"
#include "support/openmpt_reference.h"
#include "support/run_program.h"
#include "support/xm_builder.h"
#include "support/xmp_reference.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::Cell;
using fixture::XmBuilder;

constexpr const char* kFt2 = "FastTracker v2.00";
constexpr std::uint8_t kJump = 0x0B;
constexpr std::uint8_t kBreak = 0x0D;
constexpr std::uint8_t kExtended = 0x0E;
constexpr std::uint8_t kSpeed = 0x0F;
Cell effect(std::uint8_t type, std::uint8_t parameter) { return Cell{0, 0, 0, type, parameter}; }
Cell jump(std::uint8_t position) { return effect(kJump, position); }
Cell patternBreak(std::uint8_t parameter) { return effect(kBreak, parameter); }
Cell loop(std::uint8_t times) { return effect(kExtended, static_cast<std::uint8_t>(0x60 | times)); }

// Three stored patterns of 32 rows, order list 00 01 02, saved by FT2.
XmBuilder threePatterns() {
    XmBuilder xm;
    xm.trackerName = kFt2;
    xm.channels = 4;
    xm.patterns = {fixture::rowsOf(32), fixture::rowsOf(32), fixture::rowsOf(32)};
    xm.orders = {0, 1, 2};
    return xm;
}

struct CourseCase {
    const char* name;
    XmBuilder xm;
    std::uint64_t ft2Rows;      // the rows FT2 plays, worked out by hand
    std::size_t events;         // the course changes the report names
    std::uint64_t openmptRows;  // where libopenmpt plays otherwise, with the reason below
    std::uint64_t libxmpRows;
    const char* why = "";
};

void PrintTo(const CourseCase& c, std::ostream* os) { *os << c.name; }

std::vector<CourseCase> courseCases() {
    std::vector<CourseCase> cases;
    const auto add = [&](const char* name, auto change, std::uint64_t rows, std::size_t events,
                         std::optional<std::uint64_t> openmpt = std::nullopt,
                         std::optional<std::uint64_t> libxmp = std::nullopt, const char* why = "") {
        XmBuilder xm = threePatterns();
        change(xm);
        cases.push_back({name, xm, rows, events, openmpt.value_or(rows), libxmp.value_or(rows), why});
    };
    // A break or jump on a pattern's last row to where the song goes anyway.
    add(
        "d00_on_the_last_row", [](XmBuilder& xm) { xm.patterns[0].set(31, 0, patternBreak(0)); }, 96, 0);
    add(
        "b01_on_the_last_row", [](XmBuilder& xm) { xm.patterns[0].set(31, 0, jump(1)); }, 96, 0);
    // After a loop the next pattern starts at the loop's row 0A: D00 then
    // sends it to row 00, which is a change.
    add(
        "d00_after_a_loop",
        [](XmBuilder& xm) { xm.patterns[0].set(10, 0, loop(0)).set(13, 0, loop(1)).set(31, 1, patternBreak(0)); },
        14 + 22 + 32 + 32, 2);
    // D20 is row 20 of a pattern of 16 rows: row 00.
    add(
        "break_past_the_next_patterns_rows",
        [](XmBuilder& xm) {
            xm.patterns[1] = fixture::rowsOf(16);
            xm.patterns[0].set(4, 0, patternBreak(0x20));
        },
        5 + 16 + 32, 1);
    add(
        "e60_alone", [](XmBuilder& xm) { xm.patterns[0].set(10, 0, loop(0)); }, 96, 0, std::nullopt, 10 + 22 + 22 + 32,
        "libxmp, for a module FT2 saved, starts the next pattern at an E60's row though no loop jumped back; FT2 "
        "and libopenmpt start it at row 00");
    // Rows 00-0D, 0A-1F, then pattern 01 from row 0A.
    add(
        "e60_e61_then_the_patterns_end", [](XmBuilder& xm) { xm.patterns[0].set(10, 0, loop(0)).set(13, 0, loop(1)); },
        14 + 22 + 22 + 32, 1);
    // Rows 00-0D, 0A-14, then pattern 01 from D05's row 05.
    add(
        "e60_e61_then_d05",
        [](XmBuilder& xm) { xm.patterns[0].set(10, 0, loop(0)).set(13, 0, loop(1)).set(20, 1, patternBreak(5)); },
        14 + 11 + 27 + 32, 2);
    // A break and a pattern loop that jumps back in one row: FT2 takes the
    // break either way, to the next pattern. A loop on a later channel than
    // the Dxx gives the break its row, the loop's start: rows 00-05, then
    // pattern 01 from row 02. A Dxx on the later channel keeps its own: rows
    // 00-05, then pattern 01 from row 0A (D10 is row 10).
    const char* libxmpLoopsAfterTheBreak =
        "libxmp breaks to the Dxx's row whichever channel comes first, plays that row of the next pattern, and "
        "then jumps back to the loop's row there";
    add(
        "d10_then_e61_in_one_row",
        [](XmBuilder& xm) { xm.patterns[0].set(2, 1, loop(0)).set(5, 0, patternBreak(0x10)).set(5, 1, loop(1)); },
        6 + 30 + 32, 1, std::nullopt, 6 + 1 + 8, libxmpLoopsAfterTheBreak);
    add(
        "e61_then_d10_in_one_row",
        [](XmBuilder& xm) { xm.patterns[0].set(2, 0, loop(0)).set(5, 0, loop(1)).set(5, 1, patternBreak(0x10)); },
        6 + 22 + 32, 1, std::nullopt, 6 + 1 + 8, libxmpLoopsAfterTheBreak);
    // The loop from row 00 (no E60): rows 00-03, then pattern 01 from row
    // 00. libxmp: rows 00-03, pattern 01's row 05, then 00-1F.
    add(
        "d05_then_e61_from_row_00", [](XmBuilder& xm) { xm.patterns[0].set(3, 0, patternBreak(5)).set(3, 1, loop(1)); },
        4 + 32 + 32, 1, std::nullopt, 4 + 1 + 32 + 32, libxmpLoopsAfterTheBreak);
    // D63 breaks to row 3F (63), the highest a break reaches.
    add(
        "d63_to_row_63",
        [](XmBuilder& xm) {
            xm.patterns[1] = fixture::rowsOf(128);
            xm.patterns[0].set(8, 0, patternBreak(0x63));
        },
        9 + 65 + 32, 1);
    add(
        "ee0_is_no_delay", [](XmBuilder& xm) { xm.patterns[0].set(5, 0, effect(kExtended, 0xE0)); }, 96, 0);
    // A loop's end and a jump back in one row: the jump is taken, and the
    // loop plays nothing again, so the jump is the one change.
    add(
        "loop_end_and_jump_in_one_row",
        [](XmBuilder& xm) { xm.patterns[1].set(0, 0, loop(0)).set(3, 0, loop(1)).set(3, 1, jump(0)); }, 32 + 4, 1);
    add(
        "a_break_on_four_channels",
        [](XmBuilder& xm) {
            for (int channel = 0; channel < 4; ++channel) xm.patterns[0].set(8, channel, patternBreak(0x10));
        },
        9 + 22 + 32, 1);
    add(
        "e61_on_two_channels",
        [](XmBuilder& xm) {
            for (int channel = 0; channel < 2; ++channel)
                xm.patterns[0].set(0, channel, loop(0)).set(3, channel, loop(1));
        },
        4 + 32 + 64, 1);
    add(
        "f00", [](XmBuilder& xm) { xm.patterns[1].set(8, 1, effect(kSpeed, 0)); }, 32 + 8, 0, 96, 96,
        "libxmp and libopenmpt play on past F00 as if it were not there");
    add(
        "an_unstored_pattern_just_after_the_stored",
        [](XmBuilder& xm) {
            xm.orders = {0, 3, 1};
        },
        32 + 64 + 32, 0, 64, std::nullopt, "libopenmpt leaves out the position whose pattern is not stored");
    add(
        "an_unstored_pattern_past_that",
        [](XmBuilder& xm) {
            xm.orders = {0, 5, 1};
        },
        32 + 64 + 32, 0, 64, 64, "libxmp and libopenmpt leave out the position whose pattern is not stored");
    return cases;
}

class CourseAsFt2Plays : public ::testing::TestWithParam<CourseCase> {};

TEST_P(CourseAsFt2Plays, AgainstLibopenmptAndLibxmp) {
    const CourseCase& c = GetParam();
    SCOPED_TRACE(c.why);
    const Bytes module = c.xm.build();
    const fixture::OpenmptWalk openmpt = fixture::walkWithLibopenmpt(module);
    ASSERT_TRUE(openmpt.loaded);
    EXPECT_EQ(openmpt.rows, c.openmptRows) << "libopenmpt";
    const fixture::ReferenceLength libxmp = fixture::lengthWithLibxmp(module);
    ASSERT_TRUE(libxmp.loaded);
    EXPECT_EQ(libxmp.rows, c.libxmpRows) << "libxmp";
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(module.data(), module.size()), &scan);
    ASSERT_FALSE(converted.error);
    const report::Facts facts = report::gatherFacts("tune.xm", scan.scan(), converted.song);
    EXPECT_EQ(facts.tracker.rows, c.ft2Rows) << "the report";
    EXPECT_EQ(facts.tracker.events.size(), c.events);
}

INSTANTIATE_TEST_SUITE_P(Cases, CourseAsFt2Plays, ::testing::ValuesIn(courseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The real modules: the report's rows against the rows libopenmpt plays,
// exactly, and its seconds against libopenmpt's length of the song to within
// 0.2%: libopenmpt times each tick in whole samples at its own rate, which on
// the modules with BPM effects comes to up to 0.1% less. A module
// whose course libopenmpt is known to play otherwise than FT2 (F00, an
// unstored pattern) is named and not compared.
TEST(Corpus, TrackerRowsAreLibopenmpts) {
    constexpr double kShare = 0.002;
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    std::string table = "module                  libopenmpt s  report s  libopenmpt rows  report rows\n";
    std::size_t compared = 0;
    for (const std::filesystem::path& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const Bytes module = fixture::readBytes(path);
        const fixture::OpenmptModule theirs = fixture::loadWithLibopenmpt(module);
        ASSERT_TRUE(theirs.loaded);
        const fixture::OpenmptWalk walked = fixture::walkWithLibopenmpt(module);
        report::EntryScan scan;
        const SongResult converted = convertModule(ByteView(module.data(), module.size()), &scan);
        ASSERT_FALSE(converted.error);
        const report::Facts facts = report::gatherFacts("tune.xm", scan.scan(), converted.song);
        const auto& differs = facts.tracker.libxmpDiffers;
        const auto has = [&](report::WalkDifference difference) {
            return std::find(differs.begin(), differs.end(), difference) != differs.end();
        };
        const bool known = facts.tracker.stoppedAt.has_value() || has(report::WalkDifference::MissingPattern) ||
                           has(report::WalkDifference::PatternAfterStored);
        char line[200];
        std::snprintf(line, sizeof line, "%-22s %12.3f %9.3f %16llu %12llu%s\n", path.filename().c_str(),
                      theirs.durationSeconds, facts.tracker.seconds, static_cast<unsigned long long>(walked.rows),
                      static_cast<unsigned long long>(facts.tracker.rows),
                      known ? "  not compared: F00 or an unstored pattern" : "");
        table += line;
        if (known) continue;
        EXPECT_EQ(facts.tracker.rows, walked.rows);
        EXPECT_NEAR(facts.tracker.seconds, theirs.durationSeconds, kShare * theirs.durationSeconds);
        ++compared;
    }
    std::printf("%s", table.c_str());
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace modbake
