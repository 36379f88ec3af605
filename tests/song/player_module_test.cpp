// The player's version of a song as an XM module: its header, and modbake
// reading the same song back from it, on the whole songs, the fuzzer's
// seeds, crafted edges and the corpus; the report of it finds nothing that
// differs.
#include <gtest/gtest.h>

#include <sstream>

#include "report/facts.h"
#include "report/wording.h"
#include "song/player_module.h"
#include "song/song_writer.h"
#include "support/player_module_support.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::XmBuilder;

std::uint16_t u16At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t u32At(const Bytes& bytes, std::size_t at) {
    return u16At(bytes, at) | std::uint32_t{u16At(bytes, at + 2)} << 16;
}
std::string textAt(const Bytes& bytes, std::size_t at, std::size_t size) {
    return {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size)};
}

Bytes withName(XmBuilder xm, const std::string& name) {
    Bytes bytes = xm.build();
    std::fill(bytes.begin() + 17, bytes.begin() + 37, 0);
    std::copy(name.begin(), name.end(), bytes.begin() + 17);
    return bytes;
}

XmBuilder oneTone() {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(4)};
    xm.patterns[0].set(0, 0, fixture::tone(40));
    return xm;
}

TEST(PlayerModule, HeaderIsAnXm104ModuleNamedAfterTheOriginal) {
    const struct {
        const char* stored;
        std::size_t size;
        const char* name;  // the preview's, without its NUL padding
    } cases[] = {
        {"Tune", 4, "Tune (player)"},
        {"Tune  \0\0 ", 9, "Tune (player)"},                   // trailing blanks and NULs
        {"A twenty byte name..", 20, "A twenty by (player)"},  // cut to 11
        {"Hello World Again", 17, "Hello World (player)"},     // exactly 11 kept
        {"Hello Wor  Again", 16, "Hello Wor (player)"},        // a cut that ends in blanks
        {"", 0, "player"},                                     // none
        {"   ", 3, "player"},                                  // blanks only
    };
    for (const auto& c : cases) {
        const Bytes preview = fixture::playerModuleInMemory(withName(oneTone(), std::string(c.stored, c.size)));
        std::string name = textAt(preview, 17, 20);
        name.erase(name.find_last_not_of('\0') + 1);
        EXPECT_EQ(name, c.name) << c.stored;
    }
    const Bytes preview = fixture::playerModuleInMemory(oneTone().build());
    EXPECT_EQ(textAt(preview, 0, 17), "Extended Module: ");
    EXPECT_EQ(preview[37], 0x1A);
    EXPECT_EQ(textAt(preview, 38, 20), "modbake-report " MODBAKE_VERSION);
    EXPECT_EQ(u16At(preview, 58), 0x0104);
    EXPECT_EQ(u32At(preview, 60), 276u);
    EXPECT_EQ(u16At(preview, 68), 4) << "channels";
    EXPECT_EQ(u16At(preview, 72), 2) << "instruments";
    EXPECT_EQ(u16At(preview, 74), 1) << "linear frequencies";
}

// The BPM a tracker takes from the header is 32 to 255, the speed 1 to 31.
TEST(PlayerModule, HeaderTakesTheOriginalsBpmAndSpeedWhereATrackerCan) {
    const struct {
        std::uint16_t bpm, speed, previewBpm, previewSpeed;
    } cases[] = {
        {125, 6, 125, 6},  {32, 1, 32, 1},     {255, 31, 255, 31}, {31, 0, 125, 6},
        {256, 32, 125, 6}, {0, 65535, 125, 6}, {150, 3, 150, 3},
    };
    for (const auto& c : cases) {
        XmBuilder xm = oneTone();
        xm.defaultBpm = c.bpm;
        xm.defaultTempo = c.speed;
        const Bytes preview = fixture::playerModuleInMemory(xm.build());
        EXPECT_EQ(u16At(preview, 78), c.previewBpm) << c.bpm;
        EXPECT_EQ(u16At(preview, 76), c.previewSpeed) << c.speed;
    }
}

// The order list, and the restart position at the loop: one past the end
// loops to position 0, as FT2 plays it and as the song has it.
TEST(PlayerModule, OrderListAndRestartAreTheSongs) {
    for (const std::uint16_t restart : {0, 2, 3, 40}) {
        XmBuilder xm = fixture::threePositionSong();
        xm.restart = restart;
        const Bytes module = xm.build();
        const SongResult song = convertModule(ByteView(module.data(), module.size()));
        const Bytes preview = fixture::playerModuleInMemory(module);
        EXPECT_EQ(u16At(preview, 64), song.song.orders.size());
        EXPECT_EQ(u16At(preview, 66), song.song.loopPosition) << restart;
        EXPECT_EQ(Bytes(preview.begin() + 80, preview.begin() + 80 + static_cast<long>(song.song.orders.size())),
                  song.song.orders);
    }
}

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST(PlayerModule, ModbakeReadsTheWholeSongsBack) {
    for (const auto& [name, module] : fixture::endToEndModules()) {
        SCOPED_TRACE(name);
        const std::string reasons = fixture::checkReadBack(module);
        if (!name.starts_with("odd_")) {
            EXPECT_EQ(reasons, "");
            continue;
        }
        // odd has a default speed of 300 (tempo byte 12d, of which 2d is
        // assembled: speed 44) and plays pattern 1c, storing 00 and 01.
        EXPECT_EQ(countOf(reasons, "tempo byte 12d, speed 32 or more"), 4u) << reasons;
        EXPECT_EQ(countOf(reasons, "is stored in the preview, empty"), 25u) << "02 and 04 to 1b";
    }
}

TEST(PlayerModule, ModbakeReadsTheFuzzSeedsBack) {
    for (const auto& [name, module] : fixture::fuzzSeeds()) {
        SCOPED_TRACE(name);
        fixture::checkReadBack(module);
    }
}

// The edges, each named: speed 0, speed 32 and up, a tempo byte past a byte,
// numbers stored for missing patterns, patterns from 100 (hex) up.
TEST(PlayerModule, ModbakeReadsTheEdgesBackAsNamed) {
    const struct {
        const char* name;
        XmBuilder xm;
        const char* reason;
    } cases[] = {
        {"speed 0",
         [] {
             XmBuilder xm = oneTone();
             xm.patterns[0].set(1, 1, fixture::speed(0));
             return xm;
         }(),
         "pattern 00 has tempo byte 01, speed 0: the preview has F01"},
        {"speed 40",
         [] {
             XmBuilder xm = oneTone();
             xm.defaultTempo = 40;
             return xm;
         }(),
         "pattern 00 has tempo byte 29, speed 32 or more: the preview has F1F"},
        {"speed 255",
         [] {
             XmBuilder xm = oneTone();
             xm.defaultTempo = 255;
             return xm;
         }(),
         "pattern 00 has tempo byte 100, speed 32 or more"},
        {"speed 260",
         [] {
             XmBuilder xm = oneTone();
             xm.defaultTempo = 260;
             return xm;
         }(),
         "pattern 00 has tempo byte 105, past a byte"},
        {"a missing pattern beyond a gap",
         [] {
             XmBuilder xm = oneTone();
             xm.orders = {0, 3};
             return xm;
         }(),
         "pattern 01 is stored in the preview, empty"},
        {"300 stored patterns",
         [] {
             XmBuilder xm = oneTone();
             xm.patterns.resize(300, fixture::rowsOf(2));
             return xm;
         }(),
         "44 patterns numbered 100 and up are left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(fixture::checkReadBack(c.xm.build()).find(c.reason), std::string::npos);
    }
}

// A song of more than 256 positions keeps them all: a header as long as the
// order list needs, as our reader and OpenMPT read it.
TEST(PlayerModule, ALongOrderListIsKeptWhole) {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(2), fixture::rowsOf(3)};
    xm.patterns[1].set(0, 1, fixture::tone(30));
    xm.orders.clear();
    for (int position = 0; position < 300; ++position) xm.orders.push_back(position % 2);
    xm.restart = 280;
    EXPECT_EQ(fixture::checkReadBack(xm.build()), "");
    EXPECT_EQ(u32At(fixture::playerModuleInMemory(xm.build()), 60), 20u + 300);
}

TEST(PlayerModule, ReportOfThePreviewFindsNothingThatDiffers) {
    for (const auto& [name, module] : fixture::fuzzSeeds()) {
        SCOPED_TRACE(name);
        fixture::checkReportOfPreview(module);
    }
}

TEST(Corpus, PlayerModuleReadsBackAndReportsNoDifference) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    for (const auto& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const Bytes module = fixture::readBytes(path);
        EXPECT_EQ(fixture::checkReadBack(module), "");
        fixture::checkReportOfPreview(module);
        const std::size_t size = fixture::playerModuleInMemory(module).size();
        EXPECT_LT(size, 64u * 1024) << "a preview of a few kilobytes";
    }
}

// The file name the page's link saves it under.
TEST(PlayerModule, FileNameIsTheModulesWithoutItsExtension) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"tune.xm", "tune-player.xm"},
        {"songs/tune.xm", "tune-player.xm"},
        {"C:\\songs\\Tune.XM", "Tune-player.xm"},
        {"my.song.xm", "my.song-player.xm"},
        {"tune", "tune-player.xm"},
        {".hidden", ".hidden-player.xm"},
        {"", "player.xm"},
        {"dir.d/tune", "tune-player.xm"},
    };
    for (const auto& c : cases) EXPECT_EQ(playerModuleFileName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace modbake
