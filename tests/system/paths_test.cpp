// The song source's name, made from the module's path by each system's rules.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "system/paths.h"

namespace modbake {
namespace {

struct NamingCase {
    const char* input;
    PathRules rules;
    std::optional<std::string> output;  // none: too short to name the song source after
};

void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << (c.rules == PathRules::Windows ? "windows " : "posix ") << '"' << c.input << '"';
}

class OutputPaths : public ::testing::TestWithParam<NamingCase> {};

TEST_P(OutputPaths, ReplaceTheLastTwoCharacters) {
    EXPECT_EQ(makeOutputPath(GetParam().input, GetParam().rules), GetParam().output);
}

constexpr PathRules kPosix = PathRules::Posix;
constexpr PathRules kWindows = PathRules::Windows;

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPaths,
    ::testing::Values(
        // The extension is not looked at: any last two characters go.
        NamingCase{"tune.xm", kPosix, "tune.asm"}, NamingCase{"x.XM", kPosix, "x.asm"},
        NamingCase{"tune.mod", kPosix, "tune.masm"}, NamingCase{"songs/tune", kPosix, "songs/tuasm"},
        NamingCase{"ab", kPosix, "asm"},
        // Characters, not bytes.
        NamingCase{"tun\xc3\xa9", kPosix, "tuasm"}, NamingCase{"\xe6\x97\xa5\xe6\x9c\xac", kPosix, "asm"},
        NamingCase{"m\xc3\xa9lodie.xm", kPosix, "m\xc3\xa9lodie.asm"},
        NamingCase{"\xf0\x9f\x8e\xb5.xm", kPosix, "\xf0\x9f\x8e\xb5.asm"},
        // Fewer than two characters after the folder.
        NamingCase{"a", kPosix, std::nullopt}, NamingCase{"", kPosix, std::nullopt},
        NamingCase{"songs/x", kPosix, std::nullopt}, NamingCase{"./x", kPosix, std::nullopt},
        NamingCase{"songs/", kPosix, std::nullopt}, NamingCase{"songs/\xc3\xa9", kPosix, std::nullopt},
        // A backslash and a colon are parts of a POSIX name.
        NamingCase{"a\\b", kPosix, "aasm"}, NamingCase{"c:x", kPosix, "casm"},
        // POSIX keeps trailing dots and spaces: they are part of the name.
        NamingCase{"tune.xm.", kPosix, "tune.xasm"}, NamingCase{"tune.xm ", kPosix, "tune.xasm"},
        // Windows separators.
        NamingCase{"songs\\tune.xm", kWindows, "songs\\tune.asm"}, NamingCase{"C:x", kWindows, std::nullopt},
        NamingCase{"C:ab", kWindows, "C:asm"}, NamingCase{"songs\\x", kWindows, std::nullopt},
        // Windows opens "tune.xm." and "tune.xm " as tune.xm, so the song
        // source is named after tune.xm.
        NamingCase{"tune.xm.", kWindows, "tune.asm"}, NamingCase{"tune.xm ", kWindows, "tune.asm"},
        NamingCase{"tune.xm. . ", kWindows, "tune.asm"}, NamingCase{"songs\\tune.xm..", kWindows, "songs\\tune.asm"},
        NamingCase{"songs\\..", kWindows, std::nullopt}, NamingCase{"x.", kWindows, std::nullopt},
        // Only the last component's: a dot inside the path stays.
        NamingCase{"songs.\\tune.xm", kWindows, "songs.\\tune.asm"},
        // A \\?\ path is taken literally, trailing dot and all.
        NamingCase{"\\\\?\\C:\\songs\\tune.xm.", kWindows, "\\\\?\\C:\\songs\\tune.xasm"},
        NamingCase{"\\\\?\\C:\\songs\\tune.xm", kWindows, "\\\\?\\C:\\songs\\tune.asm"}));

TEST(DirectoryOf, KeepsTheTrailingSeparator) {
    EXPECT_EQ(directoryOf("songs/tune.xm", kPosix), "songs/");
    EXPECT_EQ(directoryOf("/tune.xm", kPosix), "/");
    EXPECT_EQ(directoryOf("tune.xm", kPosix), "");
    EXPECT_EQ(directoryOf("a\\tune.xm", kPosix), "");
    EXPECT_EQ(directoryOf("a\\tune.xm", kWindows), "a\\");
    EXPECT_EQ(directoryOf("C:tune.xm", kWindows), "C:");
    EXPECT_EQ(directoryOf("a/b\\c", kWindows), "a/b\\");
}

}  // namespace
}  // namespace modbake
