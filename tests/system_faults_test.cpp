// Where the program meets the system: standard descriptors, links, devices
// and FIFOs, protected song sources, endless input, limits and signals. Each
// case is a short shell script run in a directory that holds tune.xm; it
// names the command under test $MODBAKE. A failing run must lose nothing and
// say one clear line.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "in_memory.h"
#include "run_program.h"
#include "sample_modules.h"
#include "xm_builder.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;
using fixture::XmBuilder;

// The user that the cases needing an ordinary user run as when the tests run
// as root; CI creates it.
constexpr const char* kOrdinaryUser = "modbake-tester";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A module that warns (its restart position lies past its end), so that a
// message written where the song source should go would show.
XmBuilder warningModule() {
    XmBuilder xm = fixture::smallModule();
    xm.restart = 7;
    return xm;
}

// A module with 256 warnings, more than a console buffer holds, so that they
// are written out while the song source is open.
XmBuilder manyWarnings() {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(256)};
    for (int row = 0; row < 256; ++row) xm.patterns[0].set(row, 0, fixture::tone(90));
    return xm;
}

std::string songOf(const XmBuilder& xm) { return fixture::convertInMemory(xm.build()).text; }

// A module whose song source takes a second or so to write: 65535 patterns of
// 256 empty rows, 144 MB of text from 600 KB of module.
XmBuilder hugeSongModule() {
    XmBuilder xm;
    xm.patterns.assign(65535, fixture::emptyData(256));
    return xm;
}

// A module whose song source is far larger than itself: 40 patterns of 256
// empty rows, about 80 KB of text from 3 KB of module.
XmBuilder bigSongModule() {
    XmBuilder xm;
    xm.patterns.assign(40, fixture::emptyData(256));
    return xm;
}

enum class Needs { Nothing, Posix, Windows, Root, OrdinaryUser, NoSanitizer };

struct SystemFault {
    const char* name;
    Needs needs;
    XmBuilder module;    // written as tune.xm
    const char* script;  // its output is compared with `out`
    const char* out;
    std::function<void(const fs::path&)> check;  // what the directory must hold afterwards
};

void PrintTo(const SystemFault& fault, std::ostream* os) { *os << fault.name; }

std::optional<passwd> ordinaryUser() {
    if (const passwd* user = getpwnam(kOrdinaryUser)) return *user;
    return std::nullopt;
}

class SystemFaults : public ::testing::TestWithParam<SystemFault> {};

TEST_P(SystemFaults, LoseNothingAndSayOneLine) {
    const SystemFault& fault = GetParam();
    const bool windows = fixture::testingWindowsBuild();
    std::string script = fault.script;
    if (fault.needs == Needs::Windows && !windows) GTEST_SKIP() << "a case for Windows";
    if (fault.needs != Needs::Nothing && fault.needs != Needs::Windows && windows)
        GTEST_SKIP() << "a case for POSIX systems";
    if (fault.needs == Needs::Root && geteuid() != 0) GTEST_SKIP() << "needs root";
    if (fault.needs == Needs::NoSanitizer && kSanitized) GTEST_SKIP() << "the sanitizers need their own memory";
    TempDir dir;
    writeFile(dir / "tune.xm", fault.module.build());
    if (fault.needs == Needs::OrdinaryUser && geteuid() == 0) {
        const auto user = ordinaryUser();
        if (!user) GTEST_SKIP() << "needs the user " << kOrdinaryUser;
        // The directory and everything in it become the user's.
        ASSERT_EQ(chown(dir.path().c_str(), user->pw_uid, user->pw_gid), 0);
        ASSERT_EQ(chown((dir / "tune.xm").c_str(), user->pw_uid, user->pw_gid), 0);
        script = "exec setpriv --reuid=" + std::to_string(user->pw_uid) + " --regid=" + std::to_string(user->pw_gid) +
                 " --clear-groups sh -c '" + script + "'";
    }
    const fixture::RunResult run = fixture::runShell(script, dir.path());
    EXPECT_EQ(run.out, fault.out) << run.err;
    if (fault.check) fault.check(dir.path());
    // Never a temporary file left behind.
    for (const std::string& name : fixture::listDirectory(dir.path()))
        EXPECT_FALSE(name.starts_with(".modbake-")) << name;
}

void songIs(const fs::path& path, const std::string& song) { EXPECT_EQ(fixture::readSongSource(path), song); }

const SystemFault kSystemFaults[] = {
    // Descriptors.
    {"closed_standard_output", Needs::Nothing, manyWarnings(), "$MODBAKE tune.xm >&-; echo $?", "0\n",
     [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(manyWarnings())); }},
    {"closed_standard_input_and_error", Needs::Posix, warningModule(), "$MODBAKE tune.xm <&- 2>&-; echo $?",
     "Warning: Restart position 07 is out of range, the song loops to 00\n0\n",
     [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(warningModule())); }},
    {"messages_into_a_full_device", Needs::Posix, manyWarnings(), "$MODBAKE tune.xm >/dev/full; echo $?", "0\n",
     [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(manyWarnings())); }},

    // Devices and FIFOs are written in place, never replaced.
    {"link_to_a_device", Needs::Root, fixture::smallModule(),
     "mknod null c 1 3 && ln -s null tune.asm && $MODBAKE tune.xm; echo $?", "0\n",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_character_file(dir / "null"));
         EXPECT_TRUE(fs::is_symlink(dir / "tune.asm"));
     }},
    {"fifo", Needs::Posix, fixture::smallModule(),
     "mkfifo tune.asm && { cat tune.asm >got & } && $MODBAKE tune.xm; echo $?; wait", "0\n",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_fifo(dir / "tune.asm"));
         EXPECT_EQ(readFile(dir / "got"), songOf(fixture::smallModule()));
     }},
    {"link_to_a_fifo", Needs::Posix, fixture::smallModule(),
     "mkfifo pipe && ln -s pipe tune.asm && { cat pipe >got & } && $MODBAKE tune.xm; echo $?; wait", "0\n",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
         EXPECT_EQ(readFile(dir / "got"), songOf(fixture::smallModule()));
     }},

    // Links.
    {"dangling_link", Needs::Posix, fixture::smallModule(),
     "mkdir game && ln -s game/music.asm tune.asm && $MODBAKE tune.xm; echo $?", "0\n",
     [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "tune.asm"));
         songIs(dir / "game" / "music.asm", songOf(fixture::smallModule()));
     }},
    {"link_into_a_link_in_another_folder", Needs::Posix, fixture::smallModule(),
     "mkdir -p a/b && ln -s b/c.asm a/link && ln -s a/link tune.asm && $MODBAKE tune.xm; echo $?", "0\n",
     [](const fs::path& dir) { songIs(dir / "a" / "b" / "c.asm", songOf(fixture::smallModule())); }},
    {"link_that_loops", Needs::Posix, fixture::smallModule(),
     "ln -s loop.asm tune.asm && ln -s tune.asm loop.asm && $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "tune.asm")); }},
    {"link_into_a_missing_folder", Needs::Posix, fixture::smallModule(),
     "ln -s nowhere/music.asm tune.asm && $MODBAKE tune.xm; echo $?", "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) {
         EXPECT_EQ(fixture::listDirectory(dir), (std::vector<std::string>{"tune.asm", "tune.xm"}));
     }},

    // An earlier song source's protection.
    {"read_only_song_source", Needs::OrdinaryUser, fixture::smallModule(),
     "echo old >tune.asm && chmod 444 tune.asm && $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "tune.asm"), "old\n"); }},
    {"permissions_kept", Needs::Posix, fixture::smallModule(),
     "echo old >tune.asm && chmod 640 tune.asm && $MODBAKE tune.xm; echo $?; stat -c %a tune.asm", "0\n640\n", nullptr},
    {"permissions_kept_against_the_umask", Needs::Posix, fixture::smallModule(),
     "echo old >tune.asm && chmod 666 tune.asm && umask 077 && $MODBAKE tune.xm; echo $?; stat -c %a tune.asm",
     "0\n666\n", nullptr},

    // Endless and enormous input ends at once, or within its memory.
    {"endless_zeros", Needs::Posix, fixture::smallModule(), "$MODBAKE /dev/zero; echo $?",
     "Error: Not XM module\n255\n", nullptr},
    {"endless_random_bytes", Needs::Posix, fixture::smallModule(), "$MODBAKE /dev/urandom; echo $?",
     "Error: Not XM module\n255\n", nullptr},
    // Standard input is read through in.xm, a link to /dev/stdin, so that the
    // song source would go into this folder.
    {"endless_text_on_a_pipe", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/stdin in.xm && yes | $MODBAKE in.xm; echo $?", "Error: Not XM module\n255\n", nullptr},
    {"module_header_then_endless_zeros", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/stdin in.xm && { head -c 336 tune.xm; cat /dev/zero; } | $MODBAKE in.xm; echo $?",
     "Error: Pattern 00 has a header length of 0, it must be at least 9\n255\n", nullptr},
    // Memory grows with the song, not with the module: 4096 patterns of 64 KB
    // each (256 MB) stream through a limit of 40 MB of address space.
    {"large_module_in_a_small_memory", Needs::NoSanitizer,
     [] {
         XmBuilder xm;
         xm.patternCount = 4096;
         return xm;
     }(),
     "head -c 336 tune.xm >head && printf '\\011\\000\\000\\000\\000\\001\\000\\377\\377' >pattern && "
     "head -c 65535 /dev/zero >>pattern && for i in 1 2 3 4 5 6 7 8; do cat pattern pattern; done >chunk && "
     "ln -s /dev/stdin in.xm && "
     "{ cat head; i=0; while [ $i -lt 256 ]; do cat chunk; i=$((i+1)); done; } 2>/dev/null | "
     "(ulimit -v 40000; $MODBAKE in.xm); echo $? && grep -c '^[.]p' in.asm",
     "0\n4096\n", nullptr},
    // The song itself may outgrow the memory: 65535 patterns whose every row
    // warns twice would need a gigabyte of warnings.
    {"song_outgrows_the_memory", Needs::NoSanitizer,
     [] {
         XmBuilder xm;
         xm.patternCount = 65535;
         return xm;
     }(),
     "head -c 336 tune.xm >head && printf '\\011\\000\\000\\000\\000\\000\\001\\000\\006' >pattern && "
     "i=0; while [ $i -lt 512 ]; do printf '\\203\\132\\001'; i=$((i+1)); done >>pattern && "
     "for i in 1 2 3 4 5 6; do cat pattern pattern; done >chunk && for i in 1 2 3 4 5; do cat chunk chunk; done >big "
     "&& "
     "ln -s /dev/stdin in.xm && "
     "{ cat head; while cat big; do :; done; } 2>/dev/null | (ulimit -v 150000; $MODBAKE in.xm); echo $?",
     "Error: Not enough memory to convert file in.xm\n255\n", nullptr},
    // What lies more than one read buffer (128 KB) past the last pattern is
    // left on the pipe for the next reader.
    {"little_read_past_the_patterns", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/stdin in.xm && { cat tune.xm; head -c 131072 /dev/zero; echo rest; } | "
     "{ $MODBAKE in.xm; echo $?; tail -c 5; }",
     "0\nrest\n",
     [](const fs::path& dir) { songIs(dir / "in.asm", songOf(fixture::smallModule())); }},

    // Windows: the read-only attribute (which Wine gives a file without write
    // permission), and reserved device names, which would block or never end.
    {"read_only_attribute", Needs::Windows, fixture::smallModule(),
     "echo old >tune.asm && chmod 444 tune.asm && $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "tune.asm"), "old\n"); }},
    {"reserved_device_names", Needs::Windows, fixture::smallModule(), "$MODBAKE aux.xm; $MODBAKE COM1.xm; echo $?",
     "Error: Can't read file aux.xm\nError: Can't read file COM1.xm\n255\n", nullptr},

    // A module padded far past its patterns is read only as far as they go.
    {"padded_to_6_gigabytes", Needs::Nothing, fixture::smallModule(),
     "cp tune.xm big.xm && truncate -s 6G big.xm && $MODBAKE big.xm; echo $?", "0\n",
     [](const fs::path& dir) { songIs(dir / "big.asm", songOf(fixture::smallModule())); }},

    // Interrupted while the song source is written, once its temporary file
    // is there (Ctrl-C; under Wine, the signal becomes the console's Ctrl-C):
    // no temporary file is left, the earlier song source is kept, and the run
    // does not end with status 0.
    {"interrupted_while_writing", Needs::Nothing, hugeSongModule(),
     "echo old >tune.asm && { env --default-signal=INT $MODBAKE tune.xm & } && "
     "until ls .modbake-* >/dev/null 2>&1; do :; done && kill -INT $!; wait $! || echo interrupted",
     "interrupted\n",
     [](const fs::path& dir) {
         const std::string kept = readFile(dir / "tune.asm");
         EXPECT_TRUE(kept == "old\n") << kept.substr(0, 80);
     }},

    // Limits and signals.
    {"file_size_limit", Needs::Posix, bigSongModule(),
     "echo old >tune.asm && (ulimit -f 16; $MODBAKE tune.xm); echo $?", "Error: Can't write file tune.asm\n255\n",
     [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "tune.asm"), "old\n"); }},
    {"hangup_ignored_at_start_stays_ignored", Needs::Posix, fixture::smallModule(),
     "mkfifo in.xm && trap '' HUP && { $MODBAKE in.xm & } && sleep 0.3 && kill -HUP $! && cat tune.xm >in.xm && "
     "wait $!; echo $?",
     "0\n", [](const fs::path& dir) { songIs(dir / "in.asm", songOf(fixture::smallModule())); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemFaults, ::testing::ValuesIn(kSystemFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The song source is always written in the module's own folder, under the
// module's name with its last two characters (not bytes) replaced.
TEST(OutputNames, ReplaceTheLastTwoCharacters) {
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"tun\xc3\xa9", "tuasm"},             // tuné
        {"\xe6\x97\xa5\xe6\x9c\xac", "asm"},  // 日本
        {"\xe6\x97\xa5\xe6\x9c\xac.xm", "\xe6\x97\xa5\xe6\x9c\xac.asm"},
        {"songs/a\xc3\xa9", "songs/asm"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "songs");
        writeFile(dir / c.input, fixture::smallModule().build());
        const auto run = fixture::runModbake({c.input}, dir.path());
        EXPECT_EQ(run.status, 0) << c.input << ": " << run.out;
        songIs(dir / c.output, songOf(fixture::smallModule()));
    }
}

TEST(OutputNames, APathEndingInAFolderIsTooShort) {
    for (const char* input : {"songs/x", "./x"}) {
        TempDir dir;
        fs::create_directory(dir / "songs");
        writeFile(dir / "songs" / "x", fixture::smallModule().build());
        writeFile(dir / "x", fixture::smallModule().build());
        const auto run = fixture::runModbake({input}, dir.path());
        EXPECT_EQ(run.status, 255) << input;
        EXPECT_EQ(run.out,
                  std::string("Error: File name ") + input + " is too short to name the song source after it\n");
        EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"songs", "x"})) << input;
        EXPECT_EQ(fixture::listDirectory(dir / "songs"), (std::vector<std::string>{"x"})) << input;
    }
}

// Many runs at once on the same module all succeed, and leave one song source.
TEST(ConcurrentRuns, AllSucceed) {
    TempDir dir;
    writeFile(dir / "tune.xm", bigSongModule().build());
    constexpr int kRuns = 20;
    std::vector<fixture::RunResult> results(kRuns);
    std::vector<std::thread> threads;
    for (int k = 0; k < kRuns; ++k)
        threads.emplace_back([&, k] { results[k] = fixture::runModbake({"tune.xm"}, dir.path()); });
    for (std::thread& thread : threads) thread.join();
    for (const fixture::RunResult& result : results) {
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out, "");
    }
    songIs(dir / "tune.asm", songOf(bigSongModule()));
    EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"tune.asm", "tune.xm"}));
}

}  // namespace
}  // namespace modbake
