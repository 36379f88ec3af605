// modbake-report's time, memory and output in proportion to the module, on
// the modules that once took far more: each run's own peak memory and CPU
// time, measured by wait4, against modbake's on the same module.
//
// Bounds, for the Linux release build: peak memory at most modbake's plus
// twice the module's size plus 4 MB; CPU time at most ten times modbake's
// (and a few milliseconds, the noise of a run that takes one); the text and
// the page each at most ten times the song source or 64 KB, whichever is
// larger. Under the sanitizers the programs' memory and time are the
// sanitizers', and under Wine the runner's, so the bounds are skipped there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::kSanitized;
using fixture::XmBuilder;

constexpr std::uint64_t kKilobyte = 1024;
constexpr std::uint64_t kSlackBytes = 4 * kKilobyte * kKilobyte;
constexpr double kCpuFactor = 10;
constexpr double kCpuNoiseSeconds = 0.005;
constexpr std::uint64_t kOutputFactor = 10;
constexpr std::uint64_t kLeastOutputLimit = 64 * kKilobyte;

struct Measured {
    int status = -1;
    std::uint64_t peakBytes = 0;
    double cpuSeconds = 0;
    std::uint64_t outputBytes = 0;
};

// Runs `command` in `directory` with its standard output to `output`, and
// gives its own peak memory and CPU time, through modbake_measure_run (a
// child of this large test program would inherit its peak memory).
Measured measure(const std::vector<std::string>& command, const fs::path& directory, const fs::path& output) {
    std::vector<std::string> run = {MODBAKE_MEASURE_RUN, output.string()};
    run.insert(run.end(), command.begin(), command.end());
    const fixture::RunResult result = fixture::runProgram(run, directory);
    Measured measured;
    unsigned long long peakKilobytes = 0;
    if (std::sscanf(result.out.c_str(), "%llu %lf %d", &peakKilobytes, &measured.cpuSeconds, &measured.status) != 3)
        return measured;
    measured.peakBytes = peakKilobytes * kKilobyte;
    measured.outputBytes = fs::exists(output) ? fs::file_size(output) : 0;
    return measured;
}

// The least of three runs' CPU time and peak memory: a machine busy with
// other work adds to one run, never takes from it.
Measured leastOfThree(const std::vector<std::string>& command, const fs::path& directory, const fs::path& output) {
    constexpr int kRuns = 3;
    Measured least = measure(command, directory, output);
    for (int run = 1; run < kRuns; ++run) {
        const Measured again = measure(command, directory, output);
        least.cpuSeconds = std::min(least.cpuSeconds, again.cpuSeconds);
        least.peakBytes = std::min(least.peakBytes, again.peakBytes);
        least.status = std::max(least.status, again.status);
    }
    return least;
}

Cell full(int row, int channel) {
    return Cell{static_cast<std::uint8_t>(1 + (row + channel) % 96), static_cast<std::uint8_t>(1 + channel % 3), 0x40,
                0x04, 0x21};
}

// A pattern of `rows` rows, every entry holding note, instrument, volume and effect.
fixture::PatternSpec fullPattern(int channels, int rows) {
    fixture::PatternSpec pattern = fixture::rowsOf(static_cast<std::uint16_t>(rows));
    for (int row = 0; row < rows; ++row)
        for (int channel = 0; channel < channels; ++channel) pattern.set(row, channel, full(row, channel));
    return pattern;
}

// Each case makes its module only when it runs: held from the start, the
// large ones would keep about a gigabyte in this program, and every program
// any test starts would pay for copying its page tables.
struct ProportionCase {
    const char* name;
    XmBuilder (*make)();
};

void PrintTo(const ProportionCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProportionCase> proportionCases() {
    return {
        // 42 channels x 256 rows x 252 patterns, every entry full: 16 MB.
        {"full_patterns_16_mb",
         [] {
             XmBuilder xm;
             xm.channels = 42;
             xm.patterns.assign(252, fullPattern(42, 256));
             xm.orders.clear();
             for (int position = 0; position < 252; ++position)
                 xm.orders.push_back(static_cast<std::uint8_t>(position));
             return xm;
         }},
        // 160 such patterns, of which the order list plays one.
        {"one_of_160_full_patterns_played",
         [] {
             XmBuilder xm;
             xm.channels = 42;
             xm.patterns.assign(160, fullPattern(42, 256));
             xm.orders = {0};
             return xm;
         }},
        // One pattern of 85 channels x 256 rows, every entry EE1, at 64 positions.
        {"ee1_everywhere_at_64_positions",
         [] {
             XmBuilder xm;
             xm.channels = 85;
             fixture::PatternSpec pattern = fixture::rowsOf(256);
             for (int row = 0; row < 256; ++row)
                 for (int channel = 0; channel < 85; ++channel) pattern.set(row, channel, Cell{0, 0, 0, 0xE, 0xE1});
             xm.patterns = {pattern};
             xm.orders.assign(64, 0);
             return xm;
         }},
        // Every position plays a pattern with EE1 on every row.
        {"ee1_on_every_row_at_every_position",
         [] {
             XmBuilder xm;
             xm.channels = 2;
             fixture::PatternSpec pattern = fixture::rowsOf(256);
             for (int row = 0; row < 256; ++row) pattern.set(row, 0, Cell{0, 0, 0, 0xE, 0xE1});
             xm.patterns = {pattern};
             xm.orders.assign(256, 0);
             return xm;
         }},
        // A pattern of 255 speed changes, played at every position.
        {"255_speed_changes_at_every_position",
         [] {
             XmBuilder xm;
             xm.channels = 2;
             fixture::PatternSpec pattern = fixture::rowsOf(256);
             for (int row = 1; row < 256; ++row)
                 pattern.set(row, 1, fixture::speed(static_cast<std::uint8_t>(1 + row % 31)));
             xm.patterns = {pattern};
             xm.orders.assign(256, 0);
             return xm;
         }},
    };
}

class ReportInProportion : public ::testing::TestWithParam<ProportionCase> {};

TEST_P(ReportInProportion, InMemoryTimeAndOutput) {
    if (kSanitized) GTEST_SKIP() << "under the sanitizers the memory and time are the sanitizers'";
    if (const char* runner = std::getenv("MODBAKE_RUNNER"); runner != nullptr && *runner != '\0')
        GTEST_SKIP() << "under Wine the memory and time are the runner's";
    if (const char* exe = std::getenv("MODBAKE_EXE"); exe != nullptr && *exe != '\0')
        GTEST_SKIP() << "the bounds are the Linux release build's";
    const fixture::TempDir dir;
    const Bytes module = GetParam().make().build();
    fixture::writeFile(dir / "tune.xm", module);
    const Measured modbake = leastOfThree({MODBAKE_BINARY, "tune.xm"}, dir.path(), dir / "modbake.out");
    ASSERT_EQ(modbake.status, 0);
    const std::uint64_t songSource = fs::file_size(dir / "tune.asm");
    const Measured text = leastOfThree({MODBAKE_REPORT_BINARY, "tune.xm"}, dir.path(), dir / "report.txt");
    const Measured page = leastOfThree({MODBAKE_REPORT_BINARY, "--html", "tune.xm"}, dir.path(), dir / "report.html");
    ASSERT_EQ(text.status, 0);
    ASSERT_EQ(page.status, 0);
    const std::uint64_t memoryBound = modbake.peakBytes + 2 * module.size() + kSlackBytes;
    const double cpuBound = kCpuFactor * modbake.cpuSeconds + kCpuNoiseSeconds;
    const std::uint64_t outputBound = std::max(kOutputFactor * songSource, kLeastOutputLimit);
    for (const auto& [form, run] : {std::pair{"text", text}, std::pair{"page", page}}) {
        SCOPED_TRACE(form);
        EXPECT_LE(run.peakBytes, memoryBound) << "modbake " << modbake.peakBytes << ", module " << module.size();
        EXPECT_LE(run.cpuSeconds, cpuBound) << "modbake " << modbake.cpuSeconds << " s";
        EXPECT_LE(run.outputBytes, outputBound) << "song source " << songSource;
    }
    std::printf(
        "%s: module %zu bytes; modbake %.1f MB %.3f s; text %.1f MB %.3f s %llu bytes; page %.1f MB %.3f s "
        "%llu bytes\n",
        GetParam().name, module.size(), static_cast<double>(modbake.peakBytes) / 1e6, modbake.cpuSeconds,
        static_cast<double>(text.peakBytes) / 1e6, text.cpuSeconds, static_cast<unsigned long long>(text.outputBytes),
        static_cast<double>(page.peakBytes) / 1e6, page.cpuSeconds, static_cast<unsigned long long>(page.outputBytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportInProportion, ::testing::ValuesIn(proportionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modbake
