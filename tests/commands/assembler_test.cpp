// Every song source the tests produce assembles with pasmo and reads back as
// the player reads it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/assembler_check.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Converts with the real command and checks the assembled song source.
void convertAndAssemble(const std::string& name, const Bytes& module) {
    // Both corpus and end-to-end tests call this in a loop, so the trace puts the module's name on
    // each failure below.
    SCOPED_TRACE(name);
    fixture::TempDir dir;
    fixture::writeFile(dir / "tune.xm", module);
    const auto run = fixture::runModbake({"tune.xm"}, dir.path());
    // A fatal assertion returns from this helper alone: the module that failed to convert is not
    // assembled, and the caller's loop goes on to the next one.
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(fixture::checkAssembled(dir / "tune.asm", fixture::expectedSong(module)), "");
}

class Assembler : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, so a machine
        // without the assembler shows a failure, not a silent skip.
        if (!fixture::onPath("pasmo")) FAIL() << "pasmo is not installed (apt-get install pasmo)";
    }
};

TEST_F(Assembler, EndToEndSongSources) {
    for (const auto& [name, module] : fixture::endToEndModules()) convertAndAssemble(name, module);
}

TEST_F(Assembler, TheBundledExample) {
    convertAndAssemble("example", fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm"));
}

TEST_F(Assembler, CorpusSongSources) {
    const fs::path corpus = MODBAKE_CORPUS_DIR;
    ASSERT_TRUE(fs::is_directory(corpus)) << "no corpus at " << corpus << "; run the corpus fixture first";
    const auto modules = fixture::corpusModules();
    for (const fs::path& path : modules) convertAndAssemble(path.filename().string(), fixture::readBytes(path));
    // With no modules the loop above would run zero times and the test would pass having checked
    // nothing.
    EXPECT_GT(modules.size(), 0u);
}

// The check itself must see a song source that the assembler reads
// differently from what the converter built.
TEST_F(Assembler, NoticesADamagedSongSource) {
    if (fixture::testingWindowsBuild()) GTEST_SKIP() << "the damages are written with LF line ends";
    const Bytes module = fixture::threePositionSong().build();
    const struct {
        const char* name;
        std::string from;
        std::string to;
    } damages[] = {
        {"row byte changed", "#1a,#1a,#da", "#1a,#1b,#da"},
        {"label moved", ".p01\n\tdb #14,#04\n", "\tdb #14\n.p01\n\tdb #04\n"},
        {"order word swapped", "\tdw .p01\n\tdw .p00\n", "\tdw .p00\n\tdw .p01\n"},
        {"loop moved", ".loop\n\tdw .p01\n", "\tdw .p01\n.loop\n"},
    };
    for (const auto& damage : damages) {
        fixture::TempDir dir;
        fixture::writeFile(dir / "tune.xm", module);
        ASSERT_EQ(fixture::runModbake({"tune.xm"}, dir.path()).status, 0);
        std::string song = fixture::readFile(dir / "tune.asm");
        // The replacement hits the first match only. If the writer's layout changes and the text
        // is no longer found, the assertion below stops the test before replace() gets npos, which
        // would throw.
        const std::size_t at = song.find(damage.from);
        ASSERT_NE(at, std::string::npos) << damage.name;
        song.replace(at, damage.from.size(), damage.to);
        fixture::writeFile(dir / "tune.asm", song);
        // The expected blocks still come from the undamaged module. None of the damages adds or
        // removes a byte: moving .p01 past #14 shifts its address by one, and moving .loop past
        // one dw shifts it by two. Comparing sizes alone would miss them all.
        EXPECT_NE(fixture::checkAssembled(dir / "tune.asm", fixture::expectedSong(module)), "") << damage.name;
    }
}

}  // namespace
}  // namespace modbake
