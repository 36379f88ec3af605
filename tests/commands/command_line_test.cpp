// End-to-end tests of the real modbake command: messages, exit status, the
// song source it writes and what it leaves in its directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/in_memory.h"
#include "support/run_program.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::Packing;
using fixture::PatternSpec;
using fixture::readFile;
using fixture::runModbake;
using fixture::smallModule;
using fixture::speed;
using fixture::TempDir;
using fixture::tone;
using fixture::writeFile;
using fixture::XmBuilder;

constexpr int kErrorStatus = 255;  // exit status -1 as the shell sees it

// The whole songs, through the real command: the song source and the
// messages of each, in packed and unpacked form, against the golden files.
class WorkedExamples : public ::testing::TestWithParam<fixture::WholeSong> {};

TEST_P(WorkedExamples, GiveTheWholeSongSourceAndOutput) {
    for (const Packing packing : {Packing::Packed, Packing::Unpacked}) {
        // A fresh folder for each packing: the listing and the song source read below can't come
        // from the pass before.
        TempDir dir;
        writeFile(dir / "tune.xm", GetParam().xm.build(packing));
        const auto run = runModbake({"tune.xm"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(fixture::compareWithGolden(GetParam().name + ".messages", run.out), "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fixture::compareWithGolden(GetParam().name + ".asm", fixture::readSongSource(dir / "tune.asm")), "");
        EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"tune.asm", "tune.xm"}));
    }
}

// A song's name is both the suffix of its test and the stem of its golden files, so it must be
// unique and hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Songs, WorkedExamples, ::testing::ValuesIn(fixture::wholeSongs()),
                         [](const auto& info) { return info.param.name; });

// The song source of smallModule().
const std::string kSmallSong = fixture::golden("small.asm");

// A run without a module is no failure: it ends with status 0, where the refused runs below end
// with kErrorStatus.
TEST(CommandLine, WithoutArgumentPrintsBannerAndUsage) {
    TempDir dir;
    const auto run = runModbake({}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "modbake converter by the modbake authors (modbake-authors@example.org) 03'11\n"
              "Usage: modbake filename.xm\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fixture::listDirectory(dir.path()).empty());
}

// One run that must be refused. With `input` empty no tune.xm is written, so the cases of a
// missing file start from an empty folder.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    Bytes input;  // written as tune.xm unless empty
    const char* out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CommandLineFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandLineFailure, PrintsOneErrorLineAndWritesNothing) {
    TempDir dir;
    // What the folder must hold after the run: the module if one was written, and nothing else.
    std::vector<std::string> before;
    if (!GetParam().input.empty()) {
        writeFile(dir / "tune.xm", GetParam().input);
        before.push_back("tune.xm");
    }
    const auto run = runModbake(GetParam().arguments, dir.path());
    EXPECT_EQ(run.status, kErrorStatus);
    // The error line is expected on standard output, as the whole text of it; standard error stays
    // empty.
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(fixture::listDirectory(dir.path()), before);
}

Bytes withChannels(std::uint16_t channels) {
    XmBuilder xm = smallModule();
    xm.channels = channels;
    return xm.build();
}

Bytes withoutOrders() {
    XmBuilder xm = smallModule();
    xm.songLength = 0;
    return xm.build();
}

// One byte short is enough. The expected message names pattern 00, so the data of that pattern has
// to reach the very end of smallModule(); anything added after it would take the cut instead.
Bytes truncatedPattern() {
    Bytes bytes = smallModule().build();
    bytes.pop_back();
    return bytes;
}

// Each limit is tried just outside it: one channel where two are needed, no order position where
// one is. The name in a message is the argument as given, so the empty argument leaves a space
// before the line's end, and the two UTF-8 bytes of é come back unquoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFailure,
    ::testing::Values(
        FailureCase{"missing_file", {"nothere.xm"}, {}, "Error: Can't open file nothere.xm\n"},
        FailureCase{"empty_argument", {""}, {}, "Error: Can't open file \n"},
        FailureCase{"missing_non_ascii_name", {"m\xc3\xa9lodie.xm"}, {}, "Error: Can't open file m\xc3\xa9lodie.xm\n"},
        FailureCase{"not_xm", {"tune.xm"}, Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}, "Error: Not XM module\n"},
        FailureCase{"no_order_positions",
                    {"tune.xm"},
                    withoutOrders(),
                    "Error: Module should have at least one order position\n"},
        FailureCase{"one_channel", {"tune.xm"}, withChannels(1), "Error: Module should have at least two channels\n"},
        FailureCase{
            "truncated_pattern", {"tune.xm"}, truncatedPattern(), "Error: Module is truncated in pattern 00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamingCase {
    const char* input;
    const char* output;
};

TEST(CommandLine, NamesTheSongSourceAfterTheModule) {
    // The song source's name is the module's path with its last two bytes dropped and "asm" added,
    // whatever they are: "tune.mod" becomes "tune.m" and then "tune.masm", "ab" becomes "asm", and
    // "songs/tune" keeps its folder and becomes "songs/tuasm".
    const NamingCase cases[] = {
        {"tune.xm", "tune.asm"},       {"x.XM", "x.asm"},
        {"tune.mod", "tune.masm"},     {"ab", "asm"},
        {"songs/tune", "songs/tuasm"}, {"m\xc3\xa9lodie.xm", "m\xc3\xa9lodie.asm"},
    };
    for (const NamingCase& c : cases) {
        TempDir dir;
        // Only "songs/tune" needs this folder; it does not disturb the other cases, since this
        // test does not list the directory.
        fs::create_directory(dir / "songs");
        writeFile(dir / c.input, smallModule().build());
        const auto run = runModbake({c.input}, dir.path());
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.out, "") << c.input;
        // One expected text serves every case because the module is the same each time: its file
        // name must not find its way into the song source.
        EXPECT_EQ(fixture::readSongSource(dir / c.output), kSmallSong) << c.input;
    }
}

TEST(CommandLine, PathsLongerThanAnOldBufferWork) {
    TempDir dir;
    std::string relative;
    // Twelve folders of 100 letters and a slash make 1212 bytes, and "tune.xm" brings the path to
    // 1219. Each single name stays well below the 255 a file system usually allows, so only the
    // length of the whole path is tried.
    for (int depth = 0; depth < 12; ++depth) relative += std::string(100, static_cast<char>('a' + depth)) + "/";
    fs::create_directories(dir / relative);
    writeFile(dir / (relative + "tune.xm"), smallModule().build());
    const auto run = runModbake({relative + "tune.xm"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(fixture::readSongSource(dir / (relative + "tune.asm")), kSmallSong);
}

TEST(CommandLine, SongSourceNameTooLongForTheSystem) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "Wine maps long names differently";
    TempDir dir;
    // A 255-character name is the longest a file may have; its song source
    // would be one character longer.
    const std::string name = std::string(252, 'n') + ".xm";
    writeFile(dir / name, smallModule().build());
    const auto run = runModbake({name}, dir.path());
    EXPECT_EQ(run.status, kErrorStatus);
    // The message names the file that could not be made, not the module: 252 letters and ".asm"
    // are 256 characters.
    EXPECT_EQ(run.out, "Error: Can't create file " + std::string(252, 'n') + ".asm\n");
    EXPECT_EQ(fixture::listDirectory(dir.path()), std::vector<std::string>{name});
}

TEST(CommandLine, IgnoresASecondArgument) {
    TempDir dir;
    // other.xm is left unwritten on purpose: a program that tried to open it would report an error
    // instead of passing unnoticed.
    writeFile(dir / "tune.xm", smallModule().build());
    const auto run = runModbake({"tune.xm", "other.xm"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fixture::readSongSource(dir / "tune.asm"), kSmallSong);
    EXPECT_FALSE(fs::exists(dir / "other.asm"));
}

TEST(CommandLine, RefusesAPathTooShortToName) {
    TempDir dir;
    // The module is there and the same as in the tests that succeed, so only its name can be the
    // reason for the refusal. Two characters are enough, as "ab" shows above; one leaves nothing
    // to drop the last two from.
    writeFile(dir / "a", smallModule().build());
    const auto run = runModbake({"a"}, dir.path());
    EXPECT_EQ(run.status, kErrorStatus);
    EXPECT_EQ(run.out, "Error: File name a is too short to name the song source after it\n");
    EXPECT_EQ(fixture::listDirectory(dir.path()), std::vector<std::string>{"a"});
}

TEST(CommandLine, RestartOutOfRangeLoopsToTheStart) {
    TempDir dir;
    XmBuilder xm = smallModule();
    // Position 5 lies past the orders of smallModule(). The loop to 00 must give the very text of
    // the unchanged module, and a warning, unlike an error, leaves the status at 0.
    xm.restart = 5;
    writeFile(dir / "tune.xm", xm.build());
    const auto run = runModbake({"tune.xm"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Warning: Restart position 05 is out of range, the song loops to 00\n");
    EXPECT_EQ(fixture::readSongSource(dir / "tune.asm"), kSmallSong);
}

TEST(CommandLine, ReplacesAnEarlierSongSource) {
    TempDir dir;
    writeFile(dir / "tune.xm", smallModule().build());
    writeFile(dir / "tune.asm", std::string("old song\n"));
    const auto run = runModbake({"tune.xm"}, dir.path());
    EXPECT_EQ(run.status, 0);
    // The whole text is compared, so a new song written after the old one would fail here; the
    // listing below shows that the old file was not kept under another name.
    EXPECT_EQ(fixture::readSongSource(dir / "tune.asm"), kSmallSong);
    EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"tune.asm", "tune.xm"}));
}

TEST(CommandLine, SongSourceKeptAsALinkIsUpdatedWhereItPoints) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "no symbolic links under Wine";
    TempDir dir;
    fs::create_directory(dir / "game");
    writeFile(dir / "game" / "music.asm", std::string("old song\n"));
    // The target of a link is read from the link's own folder, so this one reaches game/music.asm
    // whatever directory the test runs in.
    fs::create_symlink("game/music.asm", dir / "tune.asm");
    writeFile(dir / "tune.xm", smallModule().build());
    const auto run = runModbake({"tune.xm"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    // A rename over tune.asm itself would leave the right text under that name but turn the link
    // into an ordinary file.
    EXPECT_TRUE(fs::is_symlink(dir / "tune.asm"));
    EXPECT_EQ(readFile(dir / "game" / "music.asm"), kSmallSong);
    EXPECT_EQ(fixture::listDirectory(dir / "game"), std::vector<std::string>{"music.asm"});
}

TEST(CommandLine, NewSongSourceGetsOrdinaryPermissions) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "no POSIX modes on Windows";
    TempDir dir;
    writeFile(dir / "tune.xm", smallModule().build());
    // The program inherits the mask of this process, so it is set before the run. With 022 an
    // ordinary new file, asked for as 0666, gets 0644; a temporary file kept private to its owner
    // would show up here once renamed.
    const mode_t mask = umask(022);
    const auto run = runModbake({"tune.xm"}, dir.path());
    // Put back before the first ASSERT, which returns from the test when it fails and would leave
    // the mask changed for the tests that follow.
    umask(mask);
    ASSERT_EQ(run.status, 0);
    struct stat status {};
    ASSERT_EQ(stat((dir / "tune.asm").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// A name is quoted where one of its characters could break the line or drive
// the terminal (C0 and C1 controls, DEL), and only there. Shown through the
// song source that a folder of its name stands in the way of.
TEST(CommandLine, QuotesOnlyTheNamesThatNeedIt) {
    // A quoted name shows each unprintable byte as a backslash and three octal digits: 0x1F is
    // \037, and the bytes C2 85 are \302\205. The neighbours of the ranges stay plain: the space
    // just after 0x1F, "~" just before 0x7F, and é, whose bytes C3 A9 are above 0x7F but form no
    // control.
    const struct {
        const char* name;
        const char* shown;
        bool windowsHasIt;  // Windows names hold no C0 controls
    } cases[] = {
        {"a\x01", "\"a\\001.asm\"", false},
        {"a\x1f", "\"a\\037.asm\"", false},
        {"a\x7f", "\"a\\177.asm\"", true},
        {"a\xc2\x85", "\"a\\302\\205.asm\"", true},  // U+0085, next line
        {"a b", "a b.asm", true},
        {"a~", "a~.asm", true},
        {"a\xc3\xa9", "a\xc3\xa9.asm", true},  // é
    };
    for (const auto& c : cases) {
        if (fixture::testingWindowsBuild() && !c.windowsHasIt) continue;
        TempDir dir;
        writeFile(dir / (std::string(c.name) + ".xm"), smallModule().build());
        fs::create_directory(dir / (std::string(c.name) + ".asm"));
        const auto run = runModbake({std::string(c.name) + ".xm"}, dir.path());
        EXPECT_EQ(run.status, kErrorStatus) << c.shown;
        EXPECT_EQ(run.out, std::string("Error: Can't create file ") + c.shown + "\n");
    }
}

// modbake.exe alone on its console, its output redirected to a file: it
// ends at once, and the file holds only its messages. Under Wine's console,
// which script(1) gives a terminal.
TEST(CommandLine, AloneOnItsConsoleWithOutputRedirectedItDoesNotWait) {
    if (!fixture::testingWindowsBuild())
        GTEST_SKIP() << "the wait is Windows only; the unit tests check the function that decides";
    // A missing tool fails the test rather than skipping it, so that a Windows run can't pass
    // without this check.
    if (!fixture::onPath("script")) FAIL() << "script is not installed (apt-get install util-linux)";
    const fixture::WholeSong odd = fixture::wholeSongs().back();
    TempDir dir;
    writeFile(dir / "odd.xm", odd.xm.build());
    // The redirection stands inside the quotes given to script, so only the program's output goes
    // to out.txt while the terminal of script remains its console. The command is put between
    // single quotes and so must hold none itself. The timeout ends a program that waits for a key
    // after all.
    const auto run = fixture::runProgram(
        {"sh", "-c", "timeout 60 script -qc '" + fixture::modbakeCommand() + " odd.xm > out.txt' /dev/null </dev/null"},
        dir.path());
    EXPECT_EQ(run.out.find("Press a key"), std::string::npos) << run.out.substr(0, 300);
    std::string messages = readFile(dir / "out.txt");
    // The comparison is about the messages, not the line ends, so each CR goes first.
    std::erase(messages, '\r');
    EXPECT_EQ(fixture::compareWithGolden(odd.name + ".messages", messages), "");
}

// The same sweep through the real command: its status, its output line and
// what it leaves in the directory.
TEST(TruncationSweep, TheCommandLeavesNoFileOnAnyFailingCut) {
    const Bytes whole = fixture::sweepModule(Packing::Packed);
    const fixture::Conversion expected = fixture::convertInMemory(whole);
    // Under Wine each run takes a while; every 11th cut still crosses every part.
    const std::size_t step = fixture::testingWindowsBuild() ? 11 : 1;
    // From the empty file to one byte short of the whole; the whole module itself is not run here.
    for (std::size_t size = 0; size < whole.size(); size += step) {
        fixture::TempDir dir;
        fixture::writeFile(dir / "cut.xm", Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        fixture::writeFile(dir / "cut.asm", std::string("earlier song\n"));
        const auto run = fixture::runModbake({"cut.xm"}, dir.path());
        // The same bytes converted in memory decide what the command must do, so the test needs no
        // list of the sizes that fail.
        const fixture::Conversion cut =
            fixture::convertInMemory(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        if (cut.converted) {
            EXPECT_EQ(run.status, 0) << "cut at " << size << ", standard error: " << run.err;
            // A cut may fall in bytes the conversion can do without. The song source must then be
            // that of the whole module, not a shortened one.
            EXPECT_EQ(fixture::readSongSource(dir / "cut.asm"), expected.text) << "cut at " << size;
            continue;
        }
        // What the program, or its runner, said on standard error tells a
        // failed start from a wrong refusal.
        EXPECT_EQ(run.status, 255) << "cut at " << size << ", standard error: " << run.err;
        // After a failed conversion `text` holds the error line, where after a good one it holds
        // the song source.
        EXPECT_EQ(run.out, cut.text) << "cut at " << size;
        // A refused module must leave the earlier song source as it was, neither emptied nor
        // removed.
        EXPECT_EQ(fixture::readFile(dir / "cut.asm"), "earlier song\n") << "cut at " << size;
        EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"cut.asm", "cut.xm"}));
    }
}

}  // namespace
}  // namespace modbake
