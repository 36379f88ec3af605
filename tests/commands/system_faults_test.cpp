// Where the program meets the system: standard descriptors, links, devices
// and FIFOs, protected song sources, owners, groups and ACLs, names, full and
// read-only disks, endless input, limits and signals. Each case is a short
// shell script run in a directory that holds tune.xm; it names the command
// under test $MODBAKE. A failing run must lose nothing and say one clear line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/in_memory.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::kSanitized;
using fixture::Packing;
using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;
using fixture::XmBuilder;

// The ordinary user and group that the cases needing one run as when the
// tests run as root: numbers that no account needs to have, so that a plain
// ctest as root runs every case.
constexpr unsigned kOrdinaryUserId = 54329;
constexpr unsigned kOrdinaryGroupId = 54329;
// The group "users" of Debian and most systems.
constexpr unsigned kUsersGroupId = 100;
// A script that cannot set its case up (a tmpfs that may not be mounted)
// prints this and why, and the case is skipped.
constexpr const char* kSkipMark = "SKIP: ";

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

// 4096 warnings, 200 KB of messages: more than a pipe holds.
XmBuilder thousandsOfWarnings() {
    XmBuilder xm;
    xm.patterns.assign(8, fixture::rowsOf(256));
    for (auto& pattern : xm.patterns) {
        for (int row = 0; row < 256; ++row) {
            pattern.set(row, 0, fixture::tone(90));
            pattern.set(row, 1, fixture::tone(90));
        }
    }
    return xm;
}

// Eight channels of four full patterns, unpacked: about 40 KB, more than one
// read takes.
XmBuilder fortyKilobyteModule() {
    XmBuilder xm;
    xm.channels = 8;
    xm.patterns.assign(4, fixture::rowsOf(256));
    for (auto& pattern : xm.patterns) pattern.set(255, 7, fixture::tone(49, 2));
    return xm;
}

// Patterns of every size from one row to 256, 32 channels unpacked, about
// 370 KB: almost three times what the read buffer holds, so that it refills
// at many points of a pattern.
XmBuilder patternsOfEverySize() {
    XmBuilder xm;
    xm.channels = 32;
    for (std::uint16_t rows = 1; rows <= 256; rows += 15) {
        fixture::PatternSpec pattern = fixture::rowsOf(rows);
        pattern.set(0, 0, fixture::tone(static_cast<std::uint8_t>(24 + rows % 47)));
        pattern.set(rows - 1, 7, fixture::tone(49, 2));
        xm.patterns.push_back(pattern);
    }
    xm.orders.assign(xm.patterns.size(), 0);
    return xm;
}

enum class Needs {
    Nothing,
    Posix,
    Windows,
    Root,
    OrdinaryUser,         // run as that user (when the tests run as root)
    RootAndOrdinaryUser,  // set up as root, with $AS_USER to run a command as that user
    NoSanitizer,
    Gdb,  // the Linux build driven under gdb
    Acl,  // setfacl and a file system with ACLs
};

struct SystemFault {
    const char* name;
    Needs needs;
    XmBuilder module;    // written as tune.xm
    const char* script;  // its output is compared with `out`
    std::string out;
    std::function<void(const fs::path&)> check;  // what the directory must hold afterwards
    Packing packing = Packing::Packed;
};

void PrintTo(const SystemFault& fault, std::ostream* os) { *os << fault.name; }

// A copy of the program in a folder anyone may enter, for another user: a
// build inside a private folder (a clone in /root, a folder of mktemp -d) is
// out of that user's reach.
class ProgramCopy {
public:
    ProgramCopy() {
        fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(fixture::modbakeProgram(), folder_ / "modbake");
        fs::permissions(folder_ / "modbake", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    }
    [[nodiscard]] std::string path() const { return (folder_ / "modbake").string(); }

private:
    TempDir folder_;
};

// modbake-report, or with MODBAKE_REPORT_EXE modbake-report.exe, with its
// runner: $REPORT in the scripts.
std::string reportCommand() {
    const char* exe = std::getenv("MODBAKE_REPORT_EXE");
    const char* runner = std::getenv("MODBAKE_RUNNER");
    return (runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "") +
           (exe != nullptr && *exe != '\0' ? exe : MODBAKE_REPORT_BINARY);
}

bool needsPosix(Needs needs) { return needs != Needs::Nothing && needs != Needs::Windows; }

class SystemFaults : public ::testing::TestWithParam<SystemFault> {};

TEST_P(SystemFaults, LoseNothingAndSayOneLine) {
    const SystemFault& fault = GetParam();
    const bool windows = fixture::testingWindowsBuild();
    std::string script = fault.script;
    if (fault.needs == Needs::Windows && !windows) GTEST_SKIP() << "a case for Windows";
    if (needsPosix(fault.needs) && windows) GTEST_SKIP() << "a case for POSIX systems";
    if ((fault.needs == Needs::Root || fault.needs == Needs::RootAndOrdinaryUser) && geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (fault.needs == Needs::NoSanitizer && kSanitized) GTEST_SKIP() << "the sanitizers need their own memory";
    if (fault.needs == Needs::Gdb && !fixture::onPath("gdb")) GTEST_SKIP() << "needs gdb";
    if (fault.needs == Needs::Acl && !fixture::onPath("setfacl")) GTEST_SKIP() << "needs setfacl (apt-get install acl)";
    TempDir dir;
    writeFile(dir / "tune.xm", fault.module.build(fault.packing));
    std::vector<std::string> environment;
    std::optional<ProgramCopy> copy;
    const bool asUser = fault.needs == Needs::OrdinaryUser || fault.needs == Needs::RootAndOrdinaryUser;
    environment = {"REPORT=" + reportCommand()};
    if (asUser && geteuid() == 0) {
        copy.emplace();
        const std::string uid = std::to_string(kOrdinaryUserId);
        const std::string gid = std::to_string(kOrdinaryGroupId);
        environment.insert(environment.end(),
                           {"MODBAKE=" + copy->path(), "USER_ID=" + uid, "GROUP_ID=" + gid,
                            "USERS_ID=" + std::to_string(kUsersGroupId),
                            "AS_USER=setpriv --reuid=" + uid + " --regid=" + gid + " --clear-groups"});
        if (fault.needs == Needs::OrdinaryUser) {
            // The directory and everything in it become the user's.
            ASSERT_EQ(chown(dir.path().c_str(), kOrdinaryUserId, kOrdinaryGroupId), 0);
            ASSERT_EQ(chown((dir / "tune.xm").c_str(), kOrdinaryUserId, kOrdinaryGroupId), 0);
            script = "exec $AS_USER sh -c '" + script + "'";
        }
    }
    const fixture::RunResult run = fixture::runShell(script, dir.path(), environment);
    if (run.out.starts_with(kSkipMark)) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.out, fault.out) << run.err;
    if (fault.check) fault.check(dir.path());
    // Never a temporary file left behind.
    for (const std::string& name : fixture::listDirectory(dir.path()))
        EXPECT_FALSE(name.starts_with(".modbake-")) << name;
}

void songIs(const fs::path& path, const std::string& song) { EXPECT_EQ(fixture::readSongSource(path), song); }

void onlyTheModuleAndSongSource(const fs::path& dir) {
    EXPECT_EQ(fixture::listDirectory(dir), (std::vector<std::string>{"tune.asm", "tune.xm"}));
}

// The signals a run is interrupted with under gdb, and what each must print.
#define INTERRUPTING_SIGNALS "INT TERM HUP QUIT USR1 USR2 ALRM XCPU VTALRM PROF"
std::string interruptedBySignals() {
    std::string out;
    const std::string names = INTERRUPTING_SIGNALS;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find(' ', at), names.size());
        out += "terminated with signal SIG" + names.substr(at, end - at) + "\nold\n";
        at = end + 1;
    }
    return out;
}

// A script's first line for the cases that only fs.protected_symlinks = 0
// shows: read, never changed.
#define UNPROTECTED_SYMLINKS_ONLY                                                               \
    "[ \"$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)\" = 0 ] || { echo 'SKIP: "          \
    "fs.protected_symlinks is not 0, so the kernel refuses these links before modbake could'; " \
    "exit; }; "

// A script's lines for a tmpfs of 64 KB at disk/, skipped where it cannot be mounted.
#define MOUNT_SMALL_DISK                                                           \
    "mkdir disk && { mount -t tmpfs -o size=64k modbake-test disk 2>/dev/null || " \
    "{ echo 'SKIP: mounting a tmpfs needs root and the right to mount'; exit; }; } && "

const SystemFault kSystemFaults[] = {
    // Standard output that is the module itself: refused before anything is
    // written, with the one line on standard error, and none where standard
    // error is the module too.
    {"standard_output_opened_on_the_module", Needs::Nothing, warningModule(),
     "cp tune.xm saved && $MODBAKE tune.xm 1<>tune.xm 2>err; echo $?; cat err; cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module tune.xm\nkept\n", nullptr},
    {"standard_output_appended_to_the_module", Needs::Nothing, warningModule(),
     "cp tune.xm saved && $MODBAKE tune.xm >>tune.xm 2>err; echo $?; cat err; cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module tune.xm\nkept\n", nullptr},
    {"standard_output_and_error_on_the_module", Needs::Nothing, warningModule(),
     "cp tune.xm saved && $MODBAKE tune.xm 1<>tune.xm 2>&1; echo $?; cmp -s tune.xm saved && echo kept", "255\nkept\n",
     nullptr},
    {"song_source_is_standard_output_on_the_module", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && ln -s /dev/stdout tune.asm && $MODBAKE tune.xm 1<>tune.xm 2>err; echo $?; cat err; "
     "cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module tune.xm\nkept\n", nullptr},
    {"report_opened_on_the_module", Needs::Nothing, fixture::smallModule(),
     "cp tune.xm saved && $REPORT --html tune.xm 1<>tune.xm 2>err; echo $?; cat err; cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module tune.xm\nkept\n", nullptr},
    {"report_appended_to_the_module", Needs::Nothing, fixture::smallModule(),
     "cp tune.xm saved && $REPORT tune.xm >>tune.xm 2>err; echo $?; cat err; cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module tune.xm\nkept\n", nullptr},
    {"report_and_its_errors_on_the_module", Needs::Nothing, fixture::smallModule(),
     "cp tune.xm saved && $REPORT tune.xm 1<>tune.xm 2>&1; echo $?; cmp -s tune.xm saved && echo kept", "255\nkept\n",
     nullptr},
    {"report_of_standard_input_onto_it", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && $REPORT - <tune.xm 1<>tune.xm 2>err; echo $?; cat err; cmp -s tune.xm saved && echo kept",
     "255\nError: Standard output is the module -\nkept\n", nullptr},
    // The module is known by its device and its inode: a file of another
    // mount that has the module's inode number is not the module.
    {"standard_output_with_the_modules_inode_on_another_mount", Needs::Root, warningModule(),
     "mkdir a b && { { mount -t tmpfs modbake-test a && mount -t tmpfs modbake-test b; } 2>/dev/null || "
     "{ echo 'SKIP: mounting a tmpfs needs root and the right to mount'; umount a 2>/dev/null; exit; }; } && "
     "cp tune.xm a/ && : >b/out && { [ $(stat -c %i a/tune.xm) = $(stat -c %i b/out) ] || "
     "echo 'SKIP: the two mounts gave their first files different inode numbers'; "
     "$MODBAKE a/tune.xm >b/out 2>err; echo $?; cat err b/out; ls a; umount a b; }",
     "0\nWarning: Restart position 07 is out of range, the song loops to 00\ntune.asm\ntune.xm\n", nullptr},
    // A character device holds nothing a write could spoil: the null device
    // as both the module and standard output is not refused as the module
    // (the run fails on the empty module, on standard output).
    {"null_device_as_module_and_standard_output", Needs::Posix, fixture::smallModule(),
     "$MODBAKE /dev/null >/dev/null 2>err; echo $?; cat err", "255\n", nullptr},
    // The report is all modbake-report makes: a closed standard output is a
    // failure, said on standard error where there is one.
    {"report_to_a_closed_standard_output", Needs::Nothing, fixture::smallModule(),
     "$REPORT tune.xm >&- 2>err; echo $?; cat err", "255\nError: Can't write the report to standard output\n",
     nullptr},
    // Not under Wine, which gives a program started with both closed
    // descriptors of its own in their place.
    {"report_to_closed_standard_output_and_error", Needs::Posix, fixture::smallModule(),
     "$REPORT tune.xm >&- 2>&-; echo $?", "255\n", nullptr},
    // A parent may leave standard input non-blocking, and its writer be slow:
    // the reads wait for the module.
    {"report_of_a_slow_non_blocking_pipe", Needs::Posix, patternsOfEverySize(),
     "$REPORT - <tune.xm >want && { head -c 1000 tune.xm; sleep 1; tail -c +1001 tune.xm; } | "
     "perl -e 'use Fcntl; fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' "
     "$REPORT - >got; echo $?; cmp -s want got && echo same",
     "0\nsame\n", nullptr, Packing::Unpacked},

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

    // Every link on the way counts: 40 are followed, as the kernel follows
    // them, and the 41st is a loop.
    {"forty_links_and_no_more", Needs::Posix, fixture::smallModule(),
     "ln -s l1 tune.asm && i=1 && while [ $i -lt 39 ]; do ln -s l$((i+1)) l$i; i=$((i+1)); done && "
     "ln -s song.asm l39 && $MODBAKE tune.xm; echo $?; rm song.asm && ln -sf l40 l39 && ln -s song.asm l40 && "
     "$MODBAKE tune.xm; echo $?; ls song.asm 2>&1 | grep -c 'No such'",
     "0\nError: Can't create file tune.asm\n255\n1\n", nullptr},
    // A device or FIFO is opened once, by the entry the walk found: what
    // takes that entry's place in between (here a link to the module, as a
    // breakpoint at the open lets it) is refused, and nothing is emptied.
    {"fifo_replaced_by_a_link_to_the_module_before_the_open", Needs::Gdb, fixture::smallModule(),
     "cp tune.xm saved && mkfifo pipe && ln -s pipe tune.asm && gdb -q -batch -nx "
     "-ex 'set environment ASAN_OPTIONS=detect_leaks=0' -ex 'break modbake::platform::openInPlace' "
     "-ex 'run tune.xm >out' -ex 'shell rm pipe && ln -s tune.xm pipe' -ex continue $MODBAKE >/dev/null 2>&1; "
     "cat out; cmp -s tune.xm saved && echo kept; rm out",
     "Error: Can't create file tune.asm\nkept\n", nullptr},
    {"fifo_replaced_by_a_hard_link_of_the_module_before_the_open", Needs::Gdb, fixture::smallModule(),
     "cp tune.xm saved && mkfifo pipe && ln -s pipe tune.asm && gdb -q -batch -nx "
     "-ex 'set environment ASAN_OPTIONS=detect_leaks=0' -ex 'break modbake::platform::openInPlace' "
     "-ex 'run tune.xm >out' -ex 'shell rm pipe && ln tune.xm pipe' -ex continue $MODBAKE >/dev/null 2>&1; "
     "cat out; cmp -s tune.xm saved && echo kept; rm out",
     "Error: Can't create file tune.asm\nkept\n", nullptr},

    // A song source through this process's own descriptors is written
    // through the descriptor it was started with, at the shell's offset and
    // with its append flag: after the log's earlier lines and the warnings.
    {"song_source_through_standard_output_appended_to_a_log", Needs::Posix, warningModule(),
     "echo earlier >build.log && ln -s /dev/stdout tune.asm && $MODBAKE tune.xm >>build.log; echo $?; cat build.log",
     "0\nearlier\nWarning: Restart position 07 is out of range, the song loops to 00\n" + songOf(warningModule()),
     nullptr},
    {"song_source_through_standard_error_appended_to_a_log", Needs::Posix, warningModule(),
     "echo earlier >err.log && ln -s /dev/stderr tune.asm && $MODBAKE tune.xm >>err.log 2>>err.log; echo $?; "
     "cat err.log",
     "0\nearlier\nWarning: Restart position 07 is out of range, the song loops to 00\n" + songOf(warningModule()),
     nullptr},
    {"song_source_through_standard_output_after_the_messages", Needs::Posix, warningModule(),
     "ln -s /proc/self/fd/1 tune.asm && $MODBAKE tune.xm >out.log; echo $?; cat out.log",
     "0\nWarning: Restart position 07 is out of range, the song loops to 00\n" + songOf(warningModule()), nullptr},
    {"song_source_through_another_inherited_descriptor", Needs::Posix, fixture::smallModule(),
     "echo earlier >out.log && ln -s /dev/fd/3 tune.asm && $MODBAKE tune.xm 3>>out.log; echo $?; cat out.log",
     "0\nearlier\n" + songOf(fixture::smallModule()), nullptr},
    // Standard input is not open for writing, and its file is left as it was.
    {"song_source_through_standard_input_from_a_file", Needs::Posix, fixture::smallModule(),
     "echo notes >notes.txt && ln -s /dev/stdin tune.asm && $MODBAKE tune.xm <notes.txt; echo $?; cat notes.txt",
     "Error: Can't write file tune.asm\n255\nnotes\n", nullptr},
    // Only the descriptors open when the program started count: not the
    // ones it opens itself, whatever number they take.
    {"song_source_through_a_descriptor_not_open_at_start", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/fd/3 tune.asm && $MODBAKE tune.xm 3>&-; echo $?", "Error: Can't write file tune.asm\n255\n",
     nullptr},
    {"song_source_through_a_descriptor_on_the_module", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && ln -s /dev/fd/3 tune.asm && $MODBAKE tune.xm 3<>tune.xm; echo $?; "
     "cmp -s tune.xm saved && echo kept",
     "Error: Song source tune.asm is the module itself\n255\nkept\n", nullptr},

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
    // An earlier song source its owner may write but not read is replaced
    // all the same, and keeps its permissions.
    {"write_only_song_source", Needs::OrdinaryUser, fixture::smallModule(),
     "echo old >tune.asm && chmod 200 tune.asm && $MODBAKE tune.xm; echo $?; stat -c %a tune.asm; "
     "chmod 600 tune.asm",
     "0\n200\n", [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(fixture::smallModule())); }},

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
    // A pipe that hands the module on in small pieces, none on a pattern's
    // edge: the song is the same as from the file.
    {"module_through_a_pipe_in_small_pieces", Needs::Posix, patternsOfEverySize(),
     "ln -s /dev/stdin in.xm && dd if=tune.xm bs=777 status=none | $MODBAKE in.xm; echo $?", "0\n",
     [](const fs::path& dir) {
         songIs(dir / "in.asm", fixture::convertInMemory(patternsOfEverySize().build(Packing::Unpacked)).text);
     },
     Packing::Unpacked},
    {"little_read_past_the_patterns", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/stdin in.xm && { cat tune.xm; head -c 131072 /dev/zero; echo rest; } | "
     "{ $MODBAKE in.xm; echo $?; tail -c 5; }",
     "0\nrest\n",
     [](const fs::path& dir) { songIs(dir / "in.asm", songOf(fixture::smallModule())); }},

    // The module is never replaced by its own song source.
    {"song_source_is_a_link_to_the_module", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && ln -s tune.xm tune.asm && $MODBAKE tune.xm; echo $?; cmp -s tune.xm saved && echo kept",
     "Error: Song source tune.asm is the module itself\n255\nkept\n",
     [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "tune.asm")); }},
    {"module_opened_through_a_link_named_like_its_song_source", Needs::Posix, fixture::smallModule(),
     "mv tune.xm tune.asm && cp tune.asm saved && ln -s tune.asm tune.xm && $MODBAKE tune.xm; echo $?; "
     "cmp -s tune.asm saved && echo kept",
     "Error: Song source tune.asm is the module itself\n255\nkept\n", nullptr},
    {"song_source_leads_to_the_module_through_a_folder_link", Needs::Posix, fixture::smallModule(),
     "mkdir songs && mv tune.xm songs/ && cp songs/tune.xm saved && ln -s songs same && "
     "ln -s ../same/tune.xm songs/tune.asm && $MODBAKE songs/tune.xm; echo $?; cmp -s songs/tune.xm saved && echo kept",
     "Error: Song source songs/tune.asm is the module itself\n255\nkept\n", nullptr},
    // Whatever its names, the module's file is told by what it is: a second
    // name does not hide it, and a second mount of it neither.
    {"link_to_the_module_that_has_another_name", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && ln tune.xm other.xm && ln -s tune.xm tune.asm && $MODBAKE tune.xm; echo $?; "
     "cmp -s tune.xm saved && echo kept",
     "Error: Song source tune.asm is the module itself\n255\nkept\n",
     [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "tune.asm")); }},
    // Read through /dev/stdin, the module's entry is the one the kernel's
    // text for descriptor 0 names, since it holds the same file.
    {"module_on_standard_input_with_another_name", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && ln tune.xm other.xm && ln -s /dev/stdin in.xm && ln -s tune.xm in.asm && "
     "$MODBAKE in.xm <tune.xm; echo $?; cmp -s tune.xm saved && echo kept",
     "Error: Song source in.asm is the module itself\n255\nkept\n", nullptr},
    {"module_bound_to_a_second_name", Needs::Posix, fixture::smallModule(),
     "cp tune.xm saved && touch in.xm && ln -s tune.xm in.asm && "
     "run='mount --bind tune.xm in.xm && $MODBAKE in.xm; echo $?; umount in.xm'; "
     "if [ $(id -u) = 0 ]; then sh -c \"$run\"; "
     "elif unshare --mount --map-root-user true 2>/dev/null; then unshare --mount --map-root-user sh -c \"$run\"; "
     "else echo 'SKIP: a bind mount needs root or a user namespace'; exit; fi; cmp -s tune.xm saved && echo kept",
     "Error: Song source in.asm is the module itself\n255\nkept\n", nullptr},
    // A folder deeper than PATH_MAX (4096 bytes), made step by step: no name
    // of the module can be had from the system there, only its file.
    {"folder_deeper_than_a_path_may_be_long", Needs::Posix, fixture::smallModule(),
     "$MODBAKE tune.xm && mv tune.asm song && top=$PWD && d=$(printf '%0200d' 0) && i=0 && while [ $i -lt 25 ]; do mkdir $d && cd -P $d; i=$((i+1)); done && "
     "cp \"$top/tune.xm\" . && $MODBAKE tune.xm; echo $?; cmp -s tune.asm \"$top/song\" && echo converted; "
     "ln -sf tune.xm tune.asm && $MODBAKE tune.xm; echo $?; cmp -s tune.xm \"$top/tune.xm\" && echo kept; "
     "rm tune.asm && mv tune.xm tune.asm && ln -s tune.asm tune.xm && $MODBAKE tune.xm; echo $?; "
     "cmp -s tune.asm \"$top/tune.xm\" && echo kept; ls -A | tr '\\n' ' '; echo; cd \"$top\" && rm -r $d song",
     "0\nconverted\nError: Song source tune.asm is the module itself\n255\nkept\n"
     "Error: Song source tune.asm is the module itself\n255\nkept\ntune.asm tune.xm \n",
     nullptr},
    // A hard link is another name of the same file: only that name is replaced.
    {"hard_link_to_the_module_is_replaced", Needs::Nothing, fixture::smallModule(),
     "cp tune.xm saved && ln tune.xm tune.asm && $MODBAKE tune.xm; echo $?; cmp -s tune.xm saved && echo kept",
     "0\nkept\n", [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(fixture::smallModule())); }},

    // Links in a shared sticky folder are followed only as the kernel's
    // protected_symlinks rule allows, whatever the system's setting: here
    // nobody's link in root's folder, followed by the ordinary user.
    {"link_planted_in_a_sticky_folder", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 1777 . && echo notes >notes.txt && chown $USER_ID notes.txt && ln -s notes.txt tune.asm && "
     "chown -h nobody tune.asm && $AS_USER $MODBAKE tune.xm; echo $?; cat notes.txt",
     "Error: Can't create file tune.asm\n255\nnotes\n", nullptr},
    {"dangling_link_planted_in_a_sticky_folder", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 1777 . && ln -s new.asm tune.asm && chown -h nobody tune.asm && $AS_USER $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n", onlyTheModuleAndSongSource},
    {"own_link_in_a_sticky_folder_is_followed", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 1777 . && mkdir game && chown $USER_ID game && ln -s game/music.asm tune.asm && "
     "chown -h $USER_ID tune.asm && $AS_USER $MODBAKE tune.xm; echo $?",
     "0\n", [](const fs::path& dir) { songIs(dir / "game" / "music.asm", songOf(fixture::smallModule())); }},
    {"folder_owners_link_in_a_sticky_folder_is_followed", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 1777 . && mkdir game && chown $USER_ID game && ln -s game/music.asm tune.asm && "
     "$AS_USER $MODBAKE tune.xm; echo $?",
     "0\n", [](const fs::path& dir) { songIs(dir / "game" / "music.asm", songOf(fixture::smallModule())); }},
    // The rule holds for every link on the way, not only the first: the
    // user's own link into another user's link that ends in a FIFO, and a
    // link that another user planted as a folder inside a link's text or
    // in the path given. Where fs.protected_symlinks is 1 the kernel refuses
    // these links itself, before modbake could. The shell holds the FIFO
    // open at both ends, so that nothing waits, and reads what reached it.
    {"chain_through_a_planted_link_to_a_fifo", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     UNPROTECTED_SYMLINKS_ONLY
     "mkdir V S A && chmod 755 . && chmod 1777 S && mv tune.xm V/ && chown -R $USER_ID V && mkfifo A/fifo && "
     "chmod 666 A/fifo && ln -s ../A/fifo S/song.asm && chown -h nobody S/song.asm && "
     "ln -s ../S/song.asm V/tune.asm && chown -h $USER_ID V/tune.asm && exec 3<>A/fifo 4<A/fifo && "
     "$AS_USER $MODBAKE V/tune.xm 3>&- 4<&-; echo $?; exec 3>&-; cat <&4 | wc -c; exec 4<&-",
     "Error: Can't create file V/tune.asm\n255\n0\n", nullptr},
    {"link_through_a_planted_folder_link", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     UNPROTECTED_SYMLINKS_ONLY
     "mkdir V S U && chmod 755 . && chmod 1777 S && mv tune.xm V/ && echo old >U/tune.asm && chown -R $USER_ID V U && "
     "ln -s ../U S/build && chown -h nobody S/build && ln -s ../S/build/tune.asm V/tune.asm && "
     "chown -h $USER_ID V/tune.asm && $AS_USER $MODBAKE V/tune.xm; echo $?; cat U/tune.asm",
     "Error: Can't create file V/tune.asm\n255\nold\n", nullptr},
    {"path_through_a_planted_folder_link", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     UNPROTECTED_SYMLINKS_ONLY
     "mkdir S U && chmod 755 . && chmod 1777 S && mv tune.xm U/ && echo old >U/tune.asm && chown -R $USER_ID U && "
     "ln -s ../U S/build && chown -h nobody S/build && $AS_USER $MODBAKE S/build/tune.xm; echo $?; cat U/tune.asm",
     "Error: Can't create file S/build/tune.asm\n255\nold\n", nullptr},
    // The rename over another user's file in a sticky folder is refused.
    {"rename_refused_in_a_sticky_folder", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 1777 . && echo old >tune.asm && chmod 666 tune.asm && $AS_USER $MODBAKE tune.xm; echo $?; cat tune.asm",
     "Error: Can't create file tune.asm\n255\nold\n", onlyTheModuleAndSongSource},

    // A link to /dev/stdout on a pipe is opened by its own name: the real
    // path behind it is no path.
    {"link_to_standard_output_on_a_pipe", Needs::Posix, fixture::smallModule(),
     "ln -s /dev/stdout tune.asm && $MODBAKE tune.xm | cat; echo $?", songOf(fixture::smallModule()) + "0\n",
     [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "tune.asm")); }},
    {"link_to_standard_output_with_warnings", Needs::Posix, warningModule(),
     "ln -s /dev/stdout tune.asm && $MODBAKE tune.xm | cat; echo $?",
     "Warning: Restart position 07 is out of range, the song loops to 00\n" + songOf(warningModule()) + "0\n", nullptr},

    // Owner, group and ACL.
    {"owner_and_group_kept_when_root_converts", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "echo old >tune.asm && chown $USER_ID:$GROUP_ID tune.asm && chmod 664 tune.asm && "
     "stat -c %u:%g:%a tune.asm >before && $MODBAKE tune.xm; echo $?; stat -c %u:%g:%a tune.asm | cmp -s - before && "
     "echo kept",
     "0\nkept\n", [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(fixture::smallModule())); }},
    {"group_kept_for_its_members", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 777 . && echo old >tune.asm && chown $USER_ID:users tune.asm && chmod 664 tune.asm && "
     "stat -c %u:%g:%a tune.asm >before && "
     "setpriv --reuid=$USER_ID --regid=$GROUP_ID --groups=$USERS_ID $MODBAKE tune.xm; "
     "echo $?; stat -c %u:%g:%a tune.asm | cmp -s - before && echo kept",
     "0\nkept\n", nullptr},
    // Root's song source, in a folder anyone may write, converted by a member
    // of its group: the user's file now, the group and mode kept.
    {"group_kept_for_a_member_converting_roots_file", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 777 . && echo old >tune.asm && chown root:users tune.asm && chmod 664 tune.asm && "
     "setpriv --reuid=$USER_ID --regid=$GROUP_ID --groups=$USERS_ID $MODBAKE tune.xm; echo $?; "
     "stat -c %u:%G:%a tune.asm",
     "0\n" + std::to_string(kOrdinaryUserId) + ":users:664\n", nullptr},
    {"group_not_kept_drops_group_permissions", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "chmod 777 . && echo old >tune.asm && chown $USER_ID:users tune.asm && chmod 664 tune.asm && "
     "$AS_USER $MODBAKE tune.xm; echo $?; stat -c %a tune.asm; [ $(stat -c %g tune.asm) = $GROUP_ID ] && echo own "
     "group",
     "0\n604\nown group\n", nullptr},
    // A replaced song source opens nothing the old one kept closed: the
    // special bits go, and the ACL that the temporary file inherits from a
    // default ACL of its folder is removed before the old file's is copied.
    {"special_mode_bits_dropped", Needs::Posix, fixture::smallModule(),
     "for m in 4755 2775 1755; do echo old >tune.asm && chmod $m tune.asm && $MODBAKE tune.xm; stat -c %a tune.asm; "
     "done",
     "755\n775\n755\n", nullptr},
    {"default_acl_not_given_to_a_song_source_without_one", Needs::Acl, fixture::smallModule(),
     "mkdir d && mv tune.xm d/ && cd d && echo old >tune.asm && chmod 660 tune.asm && setfacl -d -m u:54321:rw . && "
     "$MODBAKE tune.xm; echo $?; getfacl -n --omit-header tune.asm; cd .. && rm -r d",
     "0\nuser::rw-\ngroup::rw-\nother::---\n\n", nullptr},
    {"default_acl_not_mixed_into_one_kept", Needs::Acl, fixture::smallModule(),
     "mkdir d && mv tune.xm d/ && cd d && echo old >tune.asm && chmod 640 tune.asm && setfacl -m u:12345:r tune.asm && "
     "setfacl -d -m u:54321:rw . && getfacl -n tune.asm >../before && $MODBAKE tune.xm; echo $?; "
     "getfacl -n tune.asm | cmp -s - ../before && echo kept; cd .. && rm -r d before",
     "0\nkept\n", nullptr},
    {"default_acl_not_given_where_the_group_is_not_kept", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "command -v setfacl >/dev/null || { echo 'SKIP: needs setfacl (apt-get install acl)'; exit; }; "
     "chmod 777 . && echo old >tune.asm && chown $USER_ID:users tune.asm && chmod 660 tune.asm && "
     "setfacl -d -m u:54321:rw . && $AS_USER $MODBAKE tune.xm; echo $?; getfacl -n --omit-header tune.asm",
     "0\nuser::rw-\ngroup::---\nother::---\n\n", nullptr},
    {"acl_kept", Needs::Acl, fixture::smallModule(),
     "echo old >tune.asm && chmod 640 tune.asm && setfacl -m u:12345:rw tune.asm && getfacl -n tune.asm >before && "
     "$MODBAKE tune.xm; echo $?; getfacl -n tune.asm | cmp -s - before && echo kept",
     "0\nkept\n", [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(fixture::smallModule())); }},
    {"acl_not_copied_where_the_group_is_not_kept", Needs::RootAndOrdinaryUser, fixture::smallModule(),
     "command -v setfacl >/dev/null || { echo 'SKIP: needs setfacl (apt-get install acl)'; exit; }; "
     "chmod 777 . && echo old >tune.asm && chown $USER_ID:users tune.asm && chmod 660 tune.asm && "
     "setfacl -m u:12345:rw tune.asm && $AS_USER $MODBAKE tune.xm; echo $?; getfacl -n --omit-header tune.asm",
     "0\nuser::rw-\ngroup::---\nother::---\n\n", nullptr},
    // An ACL that cannot be given to the new file refuses the song source
    // rather than widen it.
    {"acl_that_cannot_be_copied", Needs::Gdb, fixture::smallModule(),
     "command -v setfacl >/dev/null || { echo 'SKIP: needs setfacl (apt-get install acl)'; exit; }; "
     "echo old >tune.asm && setfacl -m u:12345:rw tune.asm && "
     "gdb -q -batch -nx -ex 'set breakpoint pending on' -ex 'set environment ASAN_OPTIONS=detect_leaks=0' "
     "-ex 'break fsetxattr' -ex 'run tune.xm >out' -ex 'return (int)-1' -ex continue $MODBAKE >/dev/null 2>&1; "
     "cat out tune.asm; rm out",
     "Error: Can't create file tune.asm\nold\n", onlyTheModuleAndSongSource},

    // Names that would break the line or drive the terminal are quoted.
    {"name_that_forges_a_line", Needs::Posix, fixture::smallModule(),
     "n=$(printf 'x\\nWarning: forged') && cp tune.xm \"$n.xm\" && mkdir \"$n.asm\" && $MODBAKE \"$n.xm\"; echo $?",
     "Error: Can't create file \"x\\nWarning: forged.asm\"\n255\n", nullptr},
    {"name_with_an_escape_sequence", Needs::Posix, fixture::smallModule(),
     "n=$(printf '\\033[2J') && cp tune.xm \"$n.xm\" && mkdir \"$n.asm\" && $MODBAKE \"$n.xm\"; echo $?",
     "Error: Can't create file \"\\033[2J.asm\"\n255\n", nullptr},

    // A bidirectional control would reorder the name as it shows: quoted in
    // modbake's messages, the report's first line and the page's title and
    // heading alike.
    {"name_with_a_right_to_left_override", Needs::Nothing, fixture::smallModule(),
     "n=$(printf 'song\\342\\200\\256mx.tset') && $MODBAKE \"$n\"; echo $?; cp tune.xm \"$n\" && "
     "$REPORT \"$n\" | head -n 1 | tr -d '\\r'; "
     "$REPORT --html \"$n\" | grep -o '<title>[^<]*</title>\\|<h1>[^<]*</h1>' | head -n 2",
     "Error: Can't open file \"song\\342\\200\\256mx.tset\"\n255\n"
     "modbake-report: \"song\\342\\200\\256mx.tset\", module \"modbake test\"\n"
     "<title>modbake-report: &quot;song\\342\\200\\256mx.tset&quot;, module \u201cmodbake test\u201d</title>\n"
     "<h1>modbake-report: &quot;song\\342\\200\\256mx.tset&quot;, module \u201cmodbake test\u201d</h1>\n",
     nullptr},

    // A parent may leave standard output non-blocking: every message still
    // reaches a reader that is slow to start.
    {"messages_into_a_non_blocking_pipe", Needs::Posix, thousandsOfWarnings(),
     "perl -e 'use Fcntl; fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' "
     "$MODBAKE tune.xm | { sleep 1; grep -c '^Warning: note out of range (ptn:0[0-7] row:[0-9a-f][0-9a-f] chn:[01])$'; "
     "}",
     "4096\n", nullptr},
    // The messages' reader has gone before the first: the song source is
    // still written whole.
    {"console_that_goes_away", Needs::Posix, manyWarnings(),
     "perl -e 'pipe(R, W) or die; close R; open(STDOUT, \">&W\") or die; exec @ARGV' $MODBAKE tune.xm; echo $?", "0\n",
     [](const fs::path& dir) { songIs(dir / "tune.asm", songOf(manyWarnings())); }},

    // Reading: the module's size as the system reports it is not trusted,
    // and a failed read is not the end of the file.
    {"read_error_is_not_the_end_of_the_file", Needs::Posix, fixture::smallModule(), "$MODBAKE /proc/self/mem; echo $?",
     "Error: Can't read file /proc/self/mem\n255\n", nullptr},
    {"module_is_a_folder", Needs::Nothing, fixture::smallModule(),
     "rm tune.xm && mkdir tune.xm && echo old >tune.asm && $MODBAKE tune.xm; echo $?; cat tune.asm",
     "Error: Can't read file tune.xm\n255\nold\n", onlyTheModuleAndSongSource},
    {"module_that_vanished", Needs::Nothing, fixture::smallModule(),
     "rm tune.xm && echo old >tune.asm && $MODBAKE tune.xm; echo $?; cat tune.asm",
     "Error: Can't open file tune.xm\n255\nold\n",
     [](const fs::path& dir) { EXPECT_EQ(fixture::listDirectory(dir), std::vector<std::string>{"tune.asm"}); }},
    {"damaged_module_keeps_the_earlier_song_source", Needs::Nothing, fixture::smallModule(),
     "truncate -s -1 tune.xm && echo old >tune.asm && $MODBAKE tune.xm; echo $?; cat tune.asm",
     "Error: Module is truncated in pattern 00\n255\nold\n", onlyTheModuleAndSongSource},
    {"song_source_is_a_folder", Needs::Nothing, fixture::smallModule(), "mkdir tune.asm && $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) {
         onlyTheModuleAndSongSource(dir);
         EXPECT_TRUE(fs::is_empty(dir / "tune.asm"));
     }},
    // A module rewritten by another program during the run, once modbake has
    // read it: the song is the one it read, whole.
    {"module_cut_short_during_the_run", Needs::Gdb, fortyKilobyteModule(),
     "gdb -q -batch -nx -ex 'set environment ASAN_OPTIONS=detect_leaks=0' -ex 'break modbake::writeSong' "
     "-ex 'run tune.xm' -ex 'shell truncate -s 100 tune.xm' -ex continue $MODBAKE 2>&1 | grep -o 'exited normally'",
     "exited normally\n",
     [](const fs::path& dir) {
         songIs(dir / "tune.asm", fixture::convertInMemory(fortyKilobyteModule().build(Packing::Unpacked)).text);
     },
     Packing::Unpacked},

    // A full disk, and one that may not be written.
    {"full_disk", Needs::Root, bigSongModule(),
     MOUNT_SMALL_DISK "cp tune.xm disk/ && echo old >disk/tune.asm && { cat /dev/zero >disk/filler 2>/dev/null; "
                      "cd disk && $MODBAKE tune.xm; echo $?; cat tune.asm; ls; cd ..; umount disk; }",
     "Error: Can't write file tune.asm\n255\nold\nfiller\ntune.asm\ntune.xm\n", nullptr},
    {"read_only_disk", Needs::Root, fixture::smallModule(),
     MOUNT_SMALL_DISK "cp tune.xm disk/ && echo old >disk/tune.asm && mount -o remount,ro disk && "
                      "{ cd disk && $MODBAKE tune.xm; echo $?; cat tune.asm; ls; cd ..; umount disk; }",
     "Error: Can't create file tune.asm\n255\nold\ntune.asm\ntune.xm\n", nullptr},

    // A run that ends with status 0 has its song source on the disk: a
    // file system shut down at once after it (its journal written, nothing
    // else), then mounted again, holds the new song source whole and no
    // temporary file. noauto_da_alloc keeps ext4 from syncing a file that a
    // rename puts over another on its own. The ioctl is FS_IOC_SHUTDOWN with
    // FS_SHUTDOWN_FLAGS_LOGFLUSH.
    {"song_source_on_the_disk_when_the_run_ends", Needs::Root, bigSongModule(),
     "[ -e /dev/loop-control ] || { echo 'SKIP: needs loop devices'; exit; }; "
     "truncate -s 16M image && mkfs.ext4 -q -F image >/dev/null 2>&1 && mkdir disk && "
     "{ mount -o loop,noauto_da_alloc image disk 2>/dev/null || "
     "{ echo 'SKIP: mounting an image on a loop device needs root and the right to mount'; exit; }; } && "
     "cp tune.xm disk/ && echo old >disk/tune.asm && sync && (cd disk && $MODBAKE tune.xm); echo $?; "
     "perl -e 'open(my $f, \"<\", \"disk\") or die; my $flags = pack(\"L\", 1); ioctl($f, 0x8004587d, $flags) or die \"$!\"' && "
     "umount disk && mount -o loop image disk && cp disk/tune.asm got && ls -A disk; umount disk",
     "0\nlost+found\ntune.asm\ntune.xm\n", [](const fs::path& dir) { songIs(dir / "got", songOf(bigSongModule())); }},

    // Failures after the song source is written: a close that reports an
    // error (network file systems report them there) loses the new song
    // source, never the old one.
    {"close_that_fails", Needs::Gdb, fixture::smallModule(),
     "echo old >tune.asm && gdb -q -batch -nx -ex 'set environment ASAN_OPTIONS=detect_leaks=0' "
     "-ex 'break modbake::platform::TemporaryFile::close' -ex 'run tune.xm >out' -ex 'break close' -ex continue "
     "-ex 'return (int)-1' -ex delete -ex continue $MODBAKE >/dev/null 2>&1; cat out tune.asm; rm out",
     "Error: Can't write file tune.asm\nold\n", onlyTheModuleAndSongSource},
    // Where the module's file cannot be told (the system gives no identity
    // for it), it cannot be told whether the song source would destroy it:
    // nothing is written.
    {"module_that_cannot_be_identified", Needs::Gdb, fixture::smallModule(),
     "echo old >tune.asm && gdb -q -batch -nx -ex 'set environment ASAN_OPTIONS=detect_leaks=0' "
     "-ex 'break modbake::platform::identityOf' -ex 'run tune.xm >out' -ex 'break fstat' -ex continue "
     "-ex 'return (int)-1' -ex delete -ex continue $MODBAKE >/dev/null 2>&1; cat out tune.asm; rm out",
     "Error: Can't create file tune.asm\nold\n", onlyTheModuleAndSongSource},
    // A piece of the song source that could not be written (the disk full)
    // fails the run even when the disk has room again for the next piece:
    // no song source with a piece missing replaces the earlier one.
    {"write_that_failed_before_one_that_succeeds", Needs::Gdb, bigSongModule(),
     "[ $(uname -m) = x86_64 ] || { echo 'SKIP: reads the descriptor from an x86-64 register'; exit; }; "
     MOUNT_SMALL_DISK "cp tune.xm disk/ && echo old >disk/tune.asm && { cat /dev/zero >disk/filler 2>/dev/null; "
                      "cd disk && gdb -q -batch -nx -ex 'set environment ASAN_OPTIONS=detect_leaks=0' "
                      "-ex 'break modbake::writeSong' -ex 'run tune.xm >../out' -ex 'break -qualified write if $rdi > 2' "
                      "-ex continue -ex continue -ex 'shell rm filler' -ex delete -ex continue $MODBAKE "
                      ">/dev/null 2>&1; cd ..; cat out disk/tune.asm; ls disk; umount disk; }",
     "Error: Can't write file tune.asm\nold\ntune.asm\ntune.xm\n", nullptr},
    // Something that takes the temporary file's name just before it is
    // created (another program, or a hostile user) is left alone: the run
    // goes on under another name, and leaves nothing of its own.
    {"temporary_name_taken_at_the_last_moment", Needs::Gdb, fixture::smallModule(),
     "[ $(uname -m) = x86_64 ] || { echo 'SKIP: reads the name from an x86-64 register'; exit; }; "
     "echo old >tune.asm && gdb -q -batch -nx -ex 'set breakpoint pending on' "
     "-ex 'set environment ASAN_OPTIONS=detect_leaks=0' "
     "-ex 'tbreak openat if $_memeq((char*)$rsi, \".modbake-\", 9)' -ex 'run tune.xm' "
     "-ex 'eval \"shell echo planted >%s\", (char*)$rsi' -ex continue $MODBAKE 2>&1 | grep -o 'exited normally'; "
     "cat .modbake-*; rm .modbake-*",
     "exited normally\nplanted\n",
     [](const fs::path& dir) {
         onlyTheModuleAndSongSource(dir);
         songIs(dir / "tune.asm", songOf(fixture::smallModule()));
     }},
    // Interrupted halfway by each signal that ends a program: no temporary
    // file is left, and the earlier song source is kept.
    {"interrupted_by_each_signal", Needs::Gdb, fixture::smallModule(),
     "for s in " INTERRUPTING_SIGNALS "; do echo old >tune.asm; "
     "gdb -q -batch -nx -ex \"handle SIG$s nostop noprint pass\" -ex 'break modbake::writeSong' -ex 'run tune.xm' "
     "-ex \"signal SIG$s\" $MODBAKE 2>&1 | grep -o \"terminated with signal SIG$s\"; cat tune.asm; done",
     interruptedBySignals(), onlyTheModuleAndSongSource},

    // Windows replaces a song source kept as a link, and Wine, which shows a
    // link as the file it names, refuses it: either way the module is kept.
    {"song_source_kept_as_a_link_to_the_module", Needs::Windows, fixture::smallModule(),
     "cp tune.xm saved && ln -s tune.xm tune.asm && $MODBAKE tune.xm >/dev/null; cmp -s tune.xm saved && echo kept",
     "kept\n", nullptr},
    // Windows: the read-only attribute (which Wine gives a file without write
    // permission), and reserved device names, which would block or never end.
    {"read_only_attribute", Needs::Windows, fixture::smallModule(),
     "echo old >tune.asm && chmod 444 tune.asm && $MODBAKE tune.xm; echo $?",
     "Error: Can't create file tune.asm\n255\n",
     [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "tune.asm"), "old\n"); }},
    // The earlier song source's attributes (and ACL) go to the new one.
    {"attributes_kept", Needs::Windows, fixture::smallModule(),
     "echo old >tune.asm && $MODBAKE_RUNNER cmd /c attrib +h tune.asm && $MODBAKE tune.xm; echo $?; "
     "$MODBAKE_RUNNER cmd /c attrib tune.asm | cut -c1-5",
     "0\nA   H\n",
     [](const fs::path& dir) {
         onlyTheModuleAndSongSource(dir);
         songIs(dir / "tune.asm", songOf(fixture::smallModule()));
     }},
    // Windows opens "tune.xm." and "tune.xm " as tune.xm: the song source is
    // named after that.
    {"trailing_dot_and_space", Needs::Windows, fixture::smallModule(),
     "echo old >tune.asm && $MODBAKE tune.xm. && $MODBAKE 'tune.xm '; echo $?", "0\n",
     [](const fs::path& dir) {
         onlyTheModuleAndSongSource(dir);
         songIs(dir / "tune.asm", songOf(fixture::smallModule()));
     }},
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
    // The same signal once the handlers are there, with the temporary file.
    {"hangup_ignored_at_start_stays_ignored_while_writing", Needs::Posix, hugeSongModule(),
     "echo old >tune.asm && trap '' HUP && { $MODBAKE tune.xm & } && "
     "until ls .modbake-* >/dev/null 2>&1; do :; done && kill -HUP $! && wait $!; echo $?; grep -qx old tune.asm || echo replaced",
     "0\nreplaced\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemFaults, ::testing::ValuesIn(kSystemFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of procfs, sysfs or some FUSE file systems reports size 0 whatever
// it holds. Here the module is the environment of a process: its strings are
// the module's bytes between its zeros, and /proc/PID/environ gives them back
// with the zeros.
TEST(SizeZeroFile, IsReadAsItComes) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "procfs";
    Bytes module = fixture::smallModule().build();
    if (module.back() != 0) module.push_back(0);  // the last string's own end
    std::vector<std::string> strings(1);
    for (std::size_t k = 0; k + 1 < module.size(); ++k) {
        if (module[k] == 0) {
            strings.emplace_back();
        } else {
            strings.back() += static_cast<char>(module[k]);
        }
    }
    std::vector<char*> environment;
    for (std::string& string : strings) environment.push_back(string.data());
    environment.push_back(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        char sleep[] = "sleep";
        char seconds[] = "60";
        char* arguments[] = {sleep, seconds, nullptr};
        execve("/bin/sleep", arguments, environment.data());
        _exit(127);
    }
    TempDir dir;
    const fs::path environ = "/proc/" + std::to_string(holder) + "/environ";
    // Until the new program runs, the file holds the test's own environment.
    for (int wait = 0; wait < 200 && readFile(environ) != std::string(module.begin(), module.end()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    struct stat status {};
    ASSERT_EQ(stat(environ.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    fs::create_symlink(environ, dir / "in.xm");
    const fixture::RunResult run = fixture::runModbake({"in.xm"}, dir.path());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);
    songIs(dir / "in.asm", songOf(fixture::smallModule()));
}

// Memory that runs out at any point of a run gives one line and status -1,
// never the C++ runtime's abort: from the least address space in which a
// program starts up to the first in which the conversion succeeds, 8 KB at a
// time, each run either succeeds or prints one "Error: Not enough memory"
// line, and leaves no temporary file. Under an empty environment, so that
// its size moves no limit.
TEST(LowMemory, EveryLimitSucceedsOrSaysOneLine) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "the address space of a Linux process; Wine needs far more";
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
    constexpr unsigned kStepKilobytes = 8;
    constexpr unsigned kLeast = 256;
    constexpr unsigned kMost = 1 << 20;
    // How the C library's start-up fails, before the program's own code
    // runs: "Cannot allocate TLS block" and status 127, or a segmentation
    // fault.
    constexpr int kStartUpFailed = 127;
    constexpr int kSegmentationFault = 128 + SIGSEGV;
    TempDir dir;
    writeFile(dir / "tune.xm", fixture::smallModule().build());
    const std::string memoryLine = "Error: Not enough memory";
    for (const std::string& program : {fixture::modbakeProgram(), reportCommand()}) {
        const bool report = program == reportCommand();
        // With no argument the shell's "$@" is empty, and the program prints its usage.
        const auto runUnder = [&](unsigned kilobytes, std::vector<std::string> arguments) {
            std::vector<std::string> command = {
                "env",  "-i", "/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"",
                program};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return fixture::runProgram(command, dir.path());
        };
        const auto printsUsage = [&](unsigned kilobytes) {
            const fixture::RunResult run = runUnder(kilobytes, {});
            return run.status == 0 && run.out.find("Usage: ") != std::string::npos;
        };
        // The least limit at which it prints its usage, then below it as long
        // as the program's own code runs: a program that needs memory for
        // its usage must still say why it stops.
        unsigned low = kLeast;
        unsigned high = kMost;
        ASSERT_TRUE(printsUsage(high)) << program;
        while (high - low > kStepKilobytes) {
            const unsigned middle = low + (high - low) / 2;
            (printsUsage(middle) ? high : low) = middle;
        }
        unsigned limit = high;
        for (; limit > kLeast; limit -= kStepKilobytes) {
            const int status = runUnder(limit - kStepKilobytes, {}).status;
            if (status == kStartUpFailed || status == kSegmentationFault) break;
        }
        for (; limit < kMost; limit += kStepKilobytes) {
            const fixture::RunResult run = runUnder(limit, {"tune.xm"});
            for (const std::string& name : fixture::listDirectory(dir.path()))
                EXPECT_FALSE(name.starts_with(".modbake-")) << program << " at " << limit << " KB: " << name;
            if (run.status == 0) break;
            const std::string& line = report ? run.err : run.out;
            EXPECT_EQ(run.status, 255) << program << " at " << limit << " KB: " << run.err;
            EXPECT_TRUE(line.starts_with(memoryLine) && line.find('\n') == line.size() - 1)
                << program << " at " << limit << " KB: " << line << run.err;
            if (!report) {
                EXPECT_EQ(run.err, "") << program << " at " << limit << " KB";
            }
        }
        EXPECT_LT(limit, kMost) << program << " never converted";
    }
}

// Windows: a module opened by a named pipe's path, which the module input
// takes as a pipe, is read whole; through modbake-report.exe, which writes
// nothing beside its module. The pipe's server hands the module over in
// small pieces and runs the report as its client.
TEST(NamedPipe, ModuleIsReadWhole) {
    const char* exe = std::getenv("MODBAKE_REPORT_EXE");
    const char* runner = std::getenv("MODBAKE_RUNNER");
    const std::string report = exe != nullptr ? exe : "";
    if (!report.ends_with(".exe")) GTEST_SKIP() << "a case for Windows";
    const fs::path server = fs::path(report).parent_path() / "tests" / "support" / "modbake_pipe_server.exe";
    if (!fs::exists(server)) GTEST_SKIP() << "needs " << server << " of the Windows build";
    TempDir dir;
    const Bytes module = patternsOfEverySize().build(Packing::Unpacked);
    writeFile(dir / "tune.xm", module);
    const std::string name = "modbake-test-" + std::to_string(getpid());
    const std::string pipe = "\\\\.\\pipe\\" + name;
    // The client's command line as Windows gives it, its path on Wine's drive Z:.
    std::string client = "Z:" + fs::absolute(report).string();
    std::replace(client.begin(), client.end(), '/', '\\');
    std::vector<std::string> command;
    if (runner != nullptr && *runner != '\0') command.emplace_back(runner);
    command.insert(command.end(), {server.string(), "tune.xm", name, client, pipe});
    fixture::RunResult run = fixture::runProgram(command, dir.path());
    std::erase(run.out, '\r');
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_EQ(run.out, fixture::reportInMemory(module, pipe).text);
    EXPECT_EQ(fixture::listDirectory(dir.path()), std::vector<std::string>{"tune.xm"});
}

// A Windows program of the test support, built beside the Windows
// modbake.exe under test; none where the programs under test are not a
// Windows build, or the program was not built.
std::optional<fs::path> windowsTestProgram(const std::string& name) {
    if (!fixture::testingWindowsBuild()) return std::nullopt;
    const fs::path program = fs::path(fixture::modbakeProgram()).parent_path() / "tests" / "support" / name;
    if (!fs::exists(program)) return std::nullopt;
    return program;
}

// Windows: another program (an editor, a virus scanner) that holds the
// earlier song source open without sharing its deletion makes the rename
// over it fail for a while; the rename is tried again until it lets go.
TEST(SharingViolation, RenameIsRetriedUntilTheFileIsLetGo) {
    const std::optional<fs::path> holder = windowsTestProgram("modbake_hold_file.exe");
    if (!holder) GTEST_SKIP() << "a case for Windows, with modbake_hold_file.exe of the Windows build";
    TempDir dir;
    writeFile(dir / "tune.xm", fixture::smallModule().build());
    const fixture::RunResult run = fixture::runShell(
        "echo old >tune.asm && { $MODBAKE_RUNNER \"$HOLDER\" tune.asm 500 >held & } && "
        "for wait in $(seq 1000); do [ -s held ] && break; sleep 0.01; done && $MODBAKE tune.xm; echo $?; wait",
        dir.path(), {"HOLDER=" + holder->string()});
    EXPECT_EQ(run.out, "0\n") << run.err;
    songIs(dir / "tune.asm", songOf(fixture::smallModule()));
    EXPECT_EQ(fixture::listDirectory(dir.path()), (std::vector<std::string>{"held", "tune.asm", "tune.xm"}));
}

// Windows: a NULL standard handle is a closed one, like INVALID_HANDLE_VALUE,
// and a rename refused by a sharing violation is tried again, like one
// refused as access denied. Wine gives neither answer (a program started with
// a closed descriptor gets a handle of its own; a held file refuses a rename
// as access denied), so a Windows program checks the rules on the answers.
TEST(WindowsAnswers, NullHandleIsClosedAndSharingViolationIsRetried) {
    const std::optional<fs::path> check = windowsTestProgram("modbake_windows_answers_check.exe");
    if (!check) GTEST_SKIP() << "a case for Windows, with modbake_windows_answers_check.exe of the Windows build";
    TempDir dir;
    fixture::RunResult run =
        fixture::runShell("$MODBAKE_RUNNER \"$CHECK\"; echo $?", dir.path(), {"CHECK=" + check->string()});
    std::erase(run.out, '\r');
    EXPECT_EQ(run.out, "0\n") << run.err;
}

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
