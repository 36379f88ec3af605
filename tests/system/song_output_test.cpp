// The walk to the song source on its own, in process: the rule on links in
// shared sticky folders at every link of the way, with the owners of the
// links handed to it, so that it is tested whatever fs.protected_symlinks
// says and whoever runs the tests.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "system/song_output.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::SongSourceTarget;

// Someone who is neither the user nor the owner of any folder here.
constexpr std::uint32_t kAnotherUser = 54330;

FileIdentity identityOfLink(const fs::path& link) {
    struct stat status {};
    EXPECT_EQ(lstat(link.c_str(), &status), 0) << link;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), 0, static_cast<std::uint64_t>(status.st_ino)};
}

// V is the user's folder, S a shared sticky one, U and A the user's too. In S,
// song.asm leads to the FIFO A/fifo and build to the folder U; the test
// hands the walk another user as the owner of both.
class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"V", "S", "U", "A"}) fs::create_directory(dir_ / folder);
        fs::permissions(dir_ / "S", fs::perms::all | fs::perms::sticky_bit);
        ASSERT_EQ(mkfifo((dir_ / "A" / "fifo").c_str(), 0666), 0);
        fixture::writeFile(dir_ / "U" / "tune.asm", std::string("old\n"));
        fs::create_symlink("../A/fifo", dir_ / "S" / "song.asm");
        fs::create_symlink("../U", dir_ / "S" / "build");
        fs::create_symlink("../S/song.asm", dir_ / "V" / "tune.asm");
        fs::create_symlink("../S/build/tune.asm", dir_ / "V" / "other.asm");
        planted_[0] = identityOfLink(dir_ / "S" / "song.asm");
        planted_[1] = identityOfLink(dir_ / "S" / "build");
    }

    [[nodiscard]] SongSourceTarget::Kind kindOf(const std::string& path, bool handOwners) const {
        const platform::LinkOwnerOf owners = [this](const FileIdentity& link, std::uint32_t owner) {
            return link == planted_[0] || link == planted_[1] ? kAnotherUser : owner;
        };
        return platform::resolveSongSourceTarget((dir_ / path).string(), handOwners ? owners : nullptr).kind;
    }

    fixture::TempDir dir_;
    std::array<FileIdentity, 2> planted_;
};

TEST_F(PlantedLinks, AreRefusedWhereverTheWayMeetsThem) {
    // At the end of a chain that ends in a FIFO, as a folder inside a link's
    // text, and as a folder of the path itself.
    for (const char* path : {"V/tune.asm", "V/other.asm", "S/build/tune.asm"})
        EXPECT_EQ(kindOf(path, true), SongSourceTarget::Kind::Refused) << path;
}

TEST_F(PlantedLinks, AreFollowedWhenTheyAreTheUsersOwn) {
    EXPECT_EQ(kindOf("V/tune.asm", false), SongSourceTarget::Kind::InPlace);
    EXPECT_EQ(kindOf("V/other.asm", false), SongSourceTarget::Kind::ReplaceFile);
    EXPECT_EQ(kindOf("S/build/tune.asm", false), SongSourceTarget::Kind::ReplaceFile);
}

}  // namespace
}  // namespace modbake
#endif
