// The real modbake command on the real modules of the corpus and on the
// bundled example.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "support/xmp_reference.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::corpusModules;

// The instrument number that the cell named by a range warning must carry.
constexpr int kToneInstrument = 1;

// These modules are not written for this player, so notes out of its range
// are expected; each warning must name such a note where it says.
TEST(Corpus, EveryModuleConvertsAndEveryWarningIsTrue) {
    for (const fs::path& path : corpusModules()) {
        SCOPED_TRACE(path.filename().string());
        fixture::TempDir dir;
        fs::copy_file(path, dir / "tune.xm");
        const auto run = fixture::runModbake({"tune.xm"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(fs::exists(dir / "tune.asm"));
        // libxmp reads the original file on its own, so the warnings are judged against a second
        // reader and not against the converter's own parsing.
        const fixture::ReferenceModule theirs = fixture::loadWithLibxmp(path.string());
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            unsigned pattern = 0;
            unsigned row = 0;
            unsigned channel = 0;
            char end = 0;
            // Pattern and row are read as hexadecimal, the channel as decimal. sscanf cannot
            // report whether literal text after the last conversion matched, so the closing
            // bracket is read into `end` and compared by hand.
            if (std::sscanf(line.c_str(), "Warning: note out of range (ptn:%x row:%x chn:%u%c", &pattern, &row,
                            &channel, &end) == 4 &&
                end == ')') {
                // These three checks are fatal because the numbers index the reference module's
                // arrays next. Only the first two channels may be named.
                ASSERT_LT(pattern, theirs.patterns.size()) << line;
                ASSERT_LT(channel, 2u) << line;
                ASSERT_LT(row, static_cast<unsigned>(theirs.patterns[pattern].rows)) << line;
                // Entries lie row by row, one per channel: with 4 channels, row 3 channel 1 is
                // entry 3 * 4 + 1 = 13.
                const auto& entry = theirs.patterns[pattern].entries[row * theirs.channels + channel];
                EXPECT_EQ(entry.instrument, kToneInstrument) << line;
                // Notes 24 to 70 are in range, both ends included, so a warning is true for 23 or
                // 71 but false for 24 or 70.
                EXPECT_TRUE(entry.note >= 1 && entry.note <= 96 && (entry.note < 24 || entry.note > 70))
                    << line << ": note " << entry.note;
            } else {
                // A line that is not a well-formed range warning must be one of these two kinds;
                // other output, including a misprinted range warning, fails here.
                EXPECT_TRUE(line.starts_with("Warning: Tempo or BPM is out of range (ptn:") ||
                            (line.starts_with("Warning: Pattern ") &&
                             line.ends_with(" is not in the module, written as 64 empty rows")))
                    << line;
            }
        }
    }
}

TEST(Example, ConvertsWithoutAWarning) {
    fixture::TempDir dir;
    fs::copy_file(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm", dir / "example.xm");
    const auto run = fixture::runModbake({"example.xm"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace modbake
