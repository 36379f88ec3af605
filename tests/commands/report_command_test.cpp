// The real modbake-report (or, with MODBAKE_REPORT_EXE, modbake-report.exe
// under MODBAKE_RUNNER): its command line, standard input, its errors on
// standard error, output that cannot be written, and the size it reports
// against the size pasmo assembles.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "support/player_module_support.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::RunResult;

std::string reportProgram() {
    const char* exe = std::getenv("MODBAKE_REPORT_EXE");
    return exe != nullptr && *exe != '\0' ? exe : MODBAKE_REPORT_BINARY;
}

bool testingWindowsReport() { return reportProgram().ends_with(".exe"); }

std::string reportCommand() {
    const char* runner = std::getenv("MODBAKE_RUNNER");
    return (runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "") + reportProgram();
}

// Runs a shell line in `directory` with $REPORT naming the command under test.
RunResult runReportShell(const std::string& script, const fs::path& directory) {
    RunResult result =
        fixture::runProgram({"env", "REPORT=" + reportCommand(), "timeout", "120", "sh", "-c", script}, directory);
    if (testingWindowsReport()) {
        // The console's line ends, and Wine's own diagnostics, are not the report's.
        std::erase(result.out, '\r');
        std::erase(result.err, '\r');
    }
    return result;
}

RunResult runReport(const std::string& arguments, const fs::path& directory) {
    return runReportShell("$REPORT " + arguments, directory);
}

constexpr int kFailureStatus = 255;  // -1 as a shell sees it

TEST(ReportCommand, PrintsTheReportOfAFileAndWritesNothing) {
    fixture::TempDir dir;
    const Bytes module = fixture::threePositionSong().build();
    fixture::writeFile(dir / "tune.xm", module);
    const RunResult run = runReport("tune.xm", dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fixture::reportInMemory(module, "tune.xm").text);
    EXPECT_EQ(fixture::listDirectory(dir.path()), std::vector<std::string>{"tune.xm"});
}

TEST(ReportCommand, ReadsStandardInputThroughAPipe) {
    fixture::TempDir dir;
    const Bytes module = fixture::fourChannelPattern().build();
    fixture::writeFile(dir / "tune.xm", module);
    const RunResult text = runReport("- < tune.xm", dir.path());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, fixture::reportInMemory(module, "standard input").text);
    const RunResult html = runReportShell("cat tune.xm | $REPORT --html -", dir.path());
    EXPECT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(html.out, fixture::reportInMemory(module, "standard input").html);
}

TEST(ReportCommand, HelpAndVersion) {
    fixture::TempDir dir;
    const RunResult help = runReport("--help", dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: modbake-report [--html | --xm] FILE.xm\n")) << help.out;
    const RunResult version = runReport("--version", dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("modbake-report ") && version.out.ends_with("\n") &&
                version.out.find_first_not_of("0123456789.", 15) == version.out.size() - 1)
        << version.out;
    const RunResult bare = runReport("", dir.path());
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, help.out);
    const RunResult shortHelp = runReport("-h", dir.path());
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
}

struct FailureCase {
    const char* name;
    const char* arguments;
    const char* errorLine;  // the first line on standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"missing_file", "nope.xm", "Error: Can't open file nope.xm\n"},
    {"not_a_module", "text.xm", "Error: Not XM module\n"},
    {"not_a_module_on_standard_input", "- < text.xm", "Error: Not XM module\n"},
    {"cut_module", "cut.xm", "Error: Module is truncated in pattern 00\n"},
    {"unknown_option", "--pdf tune.xm", "Error: Unknown option --pdf\n"},
    {"two_modules", "tune.xm tune.xm", "Error: One module at a time, not tune.xm and tune.xm\n"},
    {"output_full", "tune.xm > /dev/full", "Error: Can't write the report to standard output\n"},
    {"page_output_full", "--html tune.xm > /dev/full", "Error: Can't write the report to standard output\n"},
    {"module_output_full", "--xm tune.xm > /dev/full", "Error: Can't write the module to standard output\n"},
    {"xm_and_html", "--xm --html tune.xm", "Error: --html and --xm cannot be used together\nUsage: modbake-report"},
    {"xm_of_no_module", "--xm text.xm > out.xm", "Error: Not XM module\n"},
    {"xm_into_the_module", "--xm tune.xm 1<>tune.xm", "Error: Standard output is the module tune.xm\n"},
};

class ReportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReportFailure, SaysWhyOnStandardErrorWithStatusMinusOne) {
    fixture::TempDir dir;
    const Bytes module = fixture::threePositionSong().build();
    fixture::writeFile(dir / "tune.xm", module);
    fixture::writeFile(dir / "text.xm", std::string("not a module\n"));
    fixture::writeFile(dir / "cut.xm", Bytes(module.begin(), module.begin() + 340));
    const RunResult run = runReport(GetParam().arguments, dir.path());
    EXPECT_EQ(run.status, kFailureStatus);
    EXPECT_TRUE(run.err.starts_with(GetParam().errorLine)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fixture::readBytes(dir / "tune.xm"), module) << "the module was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// What a terminal (script(1) gives one; under Wine it is the console) showed
// of a command, its cursor moves taken out, and its status; for a Windows
// program, which may wait for one, a key comes after two seconds.
struct OnTerminal {
    std::string shown;
    int status = -1;
};

OnTerminal onTerminal(const std::string& command, const fs::path& directory) {
    const RunResult run =
        fixture::runProgram({"sh", "-c",
                             (testingWindowsReport() ? "(sleep 2; printf x)" : "true") +
                                 std::string(" | timeout 60 script -eqc '") + command + "' /dev/null"},
                            directory);
    // A blank is drawn as "move one right", ESC [ 1 C; every other escape
    // sequence ends at its first letter.
    OnTerminal terminal;
    terminal.status = run.status;
    for (std::size_t k = 0; k < run.out.size(); ++k) {
        if (run.out.compare(k, 4, "\x1b[1C") == 0) {
            terminal.shown += ' ';
            k += 3;
        } else if (run.out[k] == '\x1b') {
            while (k + 1 < run.out.size() && !std::isalpha(static_cast<unsigned char>(run.out[k + 1]))) ++k;
            ++k;
        } else if (run.out[k] != '\r') {
            terminal.shown += run.out[k];
        }
    }
    return terminal;
}

// --xm writes the player's version of the song, byte for byte the one made
// in memory (on Windows too: standard output takes bytes as they are), from
// a file or standard input; modbake (or modbake.exe) on it writes the
// module's own song source.
TEST(ReportCommand, XmWritesThePlayersVersionThatModbakeReadsBack) {
    std::vector<std::pair<std::string, Bytes>> modules = {
        {"example", fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm")}};
    // odd's edges have a test of their own, in memory.
    for (const fixture::WholeSong& song : fixture::wholeSongs())
        if (song.name != "odd") modules.emplace_back(song.name, song.xm.build());
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        fixture::TempDir dir;
        fixture::writeFile(dir / "tune.xm", module);
        const RunResult run = runReport("--xm tune.xm > tune-player.xm", dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Bytes expected = fixture::playerModuleInMemory(module);
        EXPECT_EQ(fixture::readBytes(dir / "tune-player.xm"), expected);
        const RunResult piped = runReport("--xm - < tune.xm > piped.xm", dir.path());
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(fixture::readBytes(dir / "piped.xm"), expected);

        ASSERT_EQ(fixture::runModbake({"tune.xm"}, dir.path()).status, 0);
        ASSERT_EQ(fixture::runModbake({"tune-player.xm"}, dir.path()).status, 0);
        EXPECT_EQ(fixture::readSongSource(dir / "tune-player.asm"), fixture::readSongSource(dir / "tune.asm"));
    }
}

// The null device is no terminal: the module goes there without a word.
TEST(ReportCommand, XmToTheNullDeviceIsAllowed) {
    fixture::TempDir dir;
    fixture::writeFile(dir / "tune.xm", fixture::threePositionSong().build());
    const RunResult run = runReport("--xm tune.xm > /dev/null", dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (!testingWindowsReport()) return;
    // Windows's own null device, through its own shell.
    const RunResult nul = fixture::runProgram(
        {"sh", "-c", "timeout 60 wine cmd /c \"" + reportProgram() + " --xm tune.xm > NUL && echo done\""}, dir.path());
    EXPECT_NE(nul.out.find("done"), std::string::npos) << nul.out << nul.err;
    EXPECT_EQ(nul.out.find("Error:"), std::string::npos) << nul.out;
}

// A terminal (under Wine, the console) takes no module: the error line and
// nothing of the module, status -1. Alone on Wine's console, the program
// then waits for a key, as after any error.
TEST(ReportCommand, XmToATerminalIsRefused) {
    if (!fixture::onPath("script")) FAIL() << "script is not installed (apt-get install util-linux)";
    fixture::TempDir dir;
    fixture::writeFile(dir / "tune.xm", fixture::threePositionSong().build());
    const OnTerminal run = onTerminal(reportCommand() + " --xm tune.xm", dir.path());
    EXPECT_EQ(run.status, kFailureStatus) << run.shown;
    const std::string line = "Error: Standard output is a terminal; redirect the module to a file\n";
    EXPECT_TRUE(run.shown.starts_with(line)) << run.shown;
    if (!testingWindowsReport()) {
        EXPECT_EQ(run.shown, line);
    }
    EXPECT_EQ(run.shown.find("Extended Module"), std::string::npos) << "the module was written";
}

TEST(ReportCommand, FailsWhenTheReaderGoesAway) {
    fixture::TempDir dir;
    // A report longer than any pipe's buffer, read by nobody: 200 patterns,
    // each drawn, since no two are the same.
    fixture::XmBuilder xm;
    xm.orders.clear();
    for (int pattern = 0; pattern < 200; ++pattern) {
        xm.patterns.push_back(fixture::rowsOf(256));
        for (int row = 0; row < 256; row += 2)
            xm.patterns.back().set(row, 0, fixture::tone(static_cast<std::uint8_t>(24 + (row + pattern) % 47)));
        xm.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    fixture::writeFile(dir / "big.xm", xm.build());
    const RunResult status =
        runReportShell("($REPORT --html big.xm; echo $? > status) | head -c 1 > /dev/null; cat status", dir.path());
    EXPECT_EQ(status.out, "255\n") << status.err;
}

// The window kept open on Windows, under Wine's console: script(1) gives the
// program a terminal, which Wine makes its console. Alone on it, a program
// that printed waits for a key; started by cmd, which shares the console, or
// having printed nothing, it ends at once.
class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testingWindowsReport() || !fixture::testingWindowsBuild())
            GTEST_SKIP() << "the wait is Windows only; the unit tests check the function that decides";
        if (!fixture::onPath("script")) FAIL() << "script is not installed (apt-get install util-linux)";
    }

    static std::string onConsole(const std::string& command, const fs::path& directory) {
        return onTerminal(command, directory).shown;
    }
};

TEST_F(ConsoleWindow, AloneItWaitsAfterPrinting) {
    fixture::TempDir dir;
    fixture::writeFile(dir / "tune.xm", fixture::threePositionSong().build());
    fixture::writeFile(dir / "odd.xm", fixture::wholeSongs().back().xm.build());
    const std::string modbake = fixture::modbakeCommand();
    const struct {
        std::string command;
        bool waits;
    } cases[] = {
        {modbake + " odd.xm", true},                             // warnings
        {modbake + " missing.xm", true},                         // an error
        {modbake + " tune.xm", false},                           // a silent success
        {reportCommand() + " tune.xm", true},                    // a report
        {"wine cmd /c " + reportProgram() + " tune.xm", false},  // from a prompt
        {"wine cmd /c " + std::string(std::getenv("MODBAKE_EXE")) + " odd.xm", false},
    };
    for (const auto& c : cases) {
        const std::string shown = onConsole(c.command, dir.path());
        EXPECT_EQ(shown.find("Press a key to close this window.") != std::string::npos, c.waits)
            << c.command << ":\n"
            << shown.substr(0, 300);
    }
}

// On the console every line goes out as characters (WriteConsoleW), not as
// bytes in the console's code page: the terminal behind Wine's console gets
// "café" in UTF-8 from modbake's message, the report and the report's error
// line alike.
TEST_F(ConsoleWindow, NamesShowAsTheyAre) {
    fixture::TempDir dir;
    const std::string cafe = "caf\xc3\xa9";
    fixture::writeFile(dir / (cafe + ".xm"), fixture::threePositionSong().build());
    const struct {
        std::string command;
        std::string line;
    } cases[] = {
        {fixture::modbakeCommand() + " missing-" + cafe + ".xm", "Error: Can't open file missing-" + cafe + ".xm"},
        {reportCommand() + " " + cafe + ".xm", "modbake-report: " + cafe + ".xm"},
        {reportCommand() + " missing-" + cafe + ".xm", "Error: Can't open file missing-" + cafe + ".xm"},
    };
    for (const auto& c : cases) {
        const std::string shown = onConsole(c.command, dir.path());
        EXPECT_NE(shown.find(c.line), std::string::npos) << c.command << ":\n" << shown.substr(0, 300);
    }
}

// The report's total is what pasmo assembles the song source into.
std::uint64_t reportedTotal(const std::string& report) {
    const std::size_t line = report.find("\n  Total ");
    if (line == std::string::npos) return 0;
    return std::stoull(report.substr(report.find_first_not_of(' ', line + 8)));
}

TEST(ReportCommand, CorpusTotalsAreTheSizesPasmoAssembles) {
    if (!fixture::onPath("pasmo")) FAIL() << "pasmo is not installed (apt-get install pasmo)";
    auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    modules.push_back(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm");
    for (const fs::path& path : modules) {
        SCOPED_TRACE(path.filename().string());
        fixture::TempDir dir;
        fixture::writeFile(dir / "tune.xm", fixture::readBytes(path));
        const RunResult convert = fixture::runModbake({"tune.xm"}, dir.path());
        ASSERT_EQ(convert.status, 0) << convert.out;
        fixture::writeFile(dir / "wrapper.asm", std::string("\torg 32768\n\tinclude \"tune.asm\"\n"));
        const RunResult assemble = fixture::runProgram({"pasmo", "wrapper.asm", "song.bin"}, dir.path());
        ASSERT_EQ(assemble.status, 0) << assemble.out << assemble.err;
        const RunResult report = runReport("tune.xm", dir.path());
        ASSERT_EQ(report.status, 0) << report.err;
        EXPECT_EQ(reportedTotal(report.out), fs::file_size(dir / "song.bin"));
    }
}

}  // namespace
}  // namespace modbake
