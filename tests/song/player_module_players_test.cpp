// The player's version of a song in two independent players: libxmp walks
// it in the player's order, row for row, with the player's speeds, tones and
// drums; libopenmpt loads it and finds the player's length; and the sounds,
// rendered by libxmp, have their pitch, end at a key off and end within
// their row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "song/convert.h"
#include "song/player.h"
#include "support/openmpt_reference.h"
#include "support/player_module_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"
#include "support/xmp_reference.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::XmBuilder;

constexpr std::uint32_t kNameablePatterns = 256;
constexpr std::size_t kLongestOrderListLibxmpLoads = 256;

// The song as the player plays it: every order position once, every row of
// its block, each at the block's speed in the preview.
struct PlayerRow {
    std::uint32_t position = 0;
    std::uint8_t pattern = 0;
    std::uint32_t row = 0;
    int speed = 0;
    std::uint8_t tone1 = 0;
    std::uint8_t tone2 = 0;
    std::uint8_t drum = 0;
};

std::vector<PlayerRow> playerWalk(const Song& song, std::uint64_t& ticks) {
    std::vector<const PatternBlock*> blockOf(kNameablePatterns, nullptr);
    for (const PatternBlock& block : song.blocks)
        if (block.index < kNameablePatterns) blockOf[block.index] = &block;
    std::vector<PlayerRow> rows;
    ticks = 0;
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        const PatternBlock& block = *blockOf[song.orders[position]];
        const int speed = fixture::previewSpeed(block.tempoByte);
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        for (std::uint32_t row = 0; row < block.rowCount; ++row) {
            rows.push_back({position, song.orders[position], row, speed, toneOfRowByte(tone1[row]),
                            toneOfRowByte(tone2[row]), drumOfRow(tone1[row], tone2[row])});
            ticks += static_cast<std::uint64_t>(speed);
        }
    }
    return rows;
}

// libxmp plays the preview as the player plays the song; gives why it was
// not checked, if it was not.
std::string checkWalk(const Bytes& module) {
    const SongResult original = convertModule(ByteView(module.data(), module.size()));
    if (original.error) return "modbake refuses it";
    if (original.song.orders.size() > kLongestOrderListLibxmpLoads)
        return "libxmp loads no module of more than 256 positions, the original neither";
    std::uint64_t ticks = 0;
    const std::vector<PlayerRow> expected = playerWalk(original.song, ticks);
    const fixture::PlayedSong played = fixture::playWithLibxmp(fixture::playerModuleInMemory(module));
    EXPECT_TRUE(played.loaded);
    EXPECT_EQ(played.rows.size(), expected.size()) << "rows";
    EXPECT_EQ(played.ticks, ticks) << "ticks";
    EXPECT_EQ(played.loopsTo, static_cast<int>(original.song.loopPosition)) << "the restart";
    const std::size_t rows = std::min(played.rows.size(), expected.size());
    int faults = 0;
    for (std::size_t k = 0; k < rows && faults < 5; ++k) {
        const PlayerRow& player = expected[k];
        const fixture::PlayedRow& libxmp = played.rows[k];
        const auto tone = [&](int channel, std::uint8_t tone) {
            if (tone == 0) return libxmp.volume[channel] == 0;
            return libxmp.note[channel] == noteOfTone(tone) && libxmp.instrument[channel] == 1 &&
                   libxmp.volume[channel] > 0;
        };
        const bool drum = player.drum == 0 || (libxmp.note[2] == keyOfDrum(player.drum) && libxmp.instrument[2] == 2 &&
                                               libxmp.volume[2] > 0);
        const bool same = libxmp.position == static_cast<int>(player.position) && libxmp.pattern == player.pattern &&
                          libxmp.row == static_cast<int>(player.row) && libxmp.speed == player.speed &&
                          tone(0, player.tone1) && tone(1, player.tone2) && drum;
        if (same) continue;
        ++faults;
        ADD_FAILURE() << "row " << k << ": player position " << player.position << " pattern " << int{player.pattern}
                      << " row " << player.row << " speed " << player.speed << " tones " << int{player.tone1} << " "
                      << int{player.tone2} << " drum " << int{player.drum} << "; libxmp position " << libxmp.position
                      << " pattern " << libxmp.pattern << " row " << libxmp.row << " speed " << libxmp.speed
                      << " notes " << libxmp.note[0] << "/" << libxmp.volume[0] << " " << libxmp.note[1] << "/"
                      << libxmp.volume[1] << " " << libxmp.note[2] << "/" << libxmp.volume[2];
    }
    return "";
}

// libopenmpt loads the preview, and its length is the player's ticks at the
// preview's BPM, each tick counted in whole samples at 48 kHz.
void checkLibopenmpt(const Bytes& module) {
    const SongResult original = convertModule(ByteView(module.data(), module.size()));
    if (original.error) return;
    const Bytes preview = fixture::playerModuleInMemory(module);
    const fixture::OpenmptModule loaded = fixture::loadWithLibopenmpt(preview);
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    EXPECT_EQ(loaded.type, "xm");
    std::uint64_t ticks = 0;
    playerWalk(original.song, ticks);
    const int bpm = preview[78] | preview[79] << 8;
    constexpr double kTickSecondsTimesBpm = 2.5;
    constexpr double kSampleSeconds = 1.0 / 48000;
    const double seconds = static_cast<double>(ticks) * kTickSecondsTimesBpm / bpm;
    constexpr double kRounding = 1e-9;
    EXPECT_LE(loaded.durationSeconds, seconds + kRounding);
    EXPECT_GE(loaded.durationSeconds, seconds - static_cast<double>(ticks) * kSampleSeconds - kRounding)
        << ticks << " ticks at " << bpm << " BPM";
}

TEST(PlayerModulePlayers, WalkTheWholeSongsAndSeedsAsThePlayer) {
    for (const auto& [name, module] : fixture::fuzzSeeds()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(checkWalk(module), "");
        checkLibopenmpt(module);
    }
}

// The edges: libxmp plays F01 and F1F where the player has speed 0 and 44;
// a song of 300 positions libxmp does not load, and libopenmpt does.
TEST(PlayerModulePlayers, WalkTheEdges) {
    XmBuilder stop;
    stop.patterns = {fixture::rowsOf(4), fixture::rowsOf(2)};
    stop.orders = {0, 1, 3};
    stop.patterns[0].set(0, 0, fixture::tone(40)).set(2, 1, fixture::speed(0));
    stop.patterns[1].set(1, 1, fixture::speed(0x2C));  // a BPM: the speed stays 0
    EXPECT_EQ(checkWalk(stop.build()), "");
    checkLibopenmpt(stop.build());

    XmBuilder slow = fixture::threePositionSong();
    slow.defaultTempo = 300;
    slow.patterns[0].cells.clear();
    slow.patterns[1].cells.clear();
    EXPECT_EQ(checkWalk(slow.build()), "");
    checkLibopenmpt(slow.build());

    XmBuilder longSong;
    longSong.patterns = {fixture::rowsOf(2)};
    longSong.orders.assign(300, 0);
    EXPECT_NE(checkWalk(longSong.build()), "");
    checkLibopenmpt(longSong.build());
}

TEST(Corpus, PlayerModuleWalksAsThePlayerInLibxmpAndLoadsInLibopenmpt) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    for (const auto& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const Bytes module = fixture::readBytes(path);
        EXPECT_EQ(checkWalk(module), "");
        checkLibopenmpt(module);
    }
}

// The entries as libxmp reads them: a note where the tone begins or changes,
// nothing where it goes on (a repeated note is held), a key off without an
// instrument where it stops, and at row 00 the tone or a key off whatever
// came before; the drum on channel 3, the speed on channel 4.
TEST(PlayerModulePlayers, EntriesAreTheTonesChangesDrumsAndSpeed) {
    XmBuilder xm;
    xm.channels = 5;
    xm.patterns = {fixture::rowsOf(8), fixture::rowsOf(2)};
    xm.orders = {0, 1};
    xm.patterns[0]
        .set(0, 0, fixture::tone(40))
        .set(4, 0, fixture::tone(40))
        .set(6, 0, fixture::keyOff())
        .set(7, 0, fixture::tone(45))
        .set(2, 4, fixture::tone(51, 2))
        .set(3, 1, fixture::speed(4));
    xm.patterns[1].set(0, 0, fixture::tone(45)).set(1, 1, fixture::tone(30));
    fixture::TempDir dir;
    fixture::writeFile(dir / "preview.xm", fixture::playerModuleInMemory(xm.build()));
    const fixture::ReferenceModule preview = fixture::loadWithLibxmp((dir / "preview.xm").string());
    ASSERT_TRUE(preview.loaded);
    EXPECT_EQ(preview.channels, 4);
    // libxmp adds an empty pattern of its own after the stored ones.
    ASSERT_GE(preview.patterns.size(), 2u);
    struct Entry {
        int row, channel, note, instrument;
    };
    const std::vector<std::vector<Entry>> expected = {
        {{0, 0, 40, 1}, {0, 1, 97, 0}, {2, 2, 51, 2}, {6, 0, 97, 0}, {7, 0, 45, 1}},
        {{0, 0, 45, 1}, {0, 1, 97, 0}, {1, 1, 30, 1}},
    };
    const int speeds[] = {4, 4};
    for (std::size_t pattern = 0; pattern < expected.size(); ++pattern) {
        const fixture::ReferencePattern& stored = preview.patterns[pattern];
        ASSERT_EQ(stored.rows, pattern == 0 ? 8 : 2);
        for (int row = 0; row < stored.rows; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                const fixture::ReferenceEntry& entry = stored.entries[static_cast<std::size_t>(row * 4 + channel)];
                const auto at = std::find_if(expected[pattern].begin(), expected[pattern].end(),
                                             [&](const Entry& e) { return e.row == row && e.channel == channel; });
                const int note = at != expected[pattern].end() ? at->note : 0;
                const int instrument = at != expected[pattern].end() ? at->instrument : 0;
                EXPECT_EQ(entry.note, note) << "pattern " << pattern << " row " << row << " channel " << channel;
                EXPECT_EQ(entry.instrument, instrument) << "pattern " << pattern << " row " << row;
                EXPECT_EQ(entry.setsSpeed, channel == 3 && row == 0) << "pattern " << pattern << " row " << row;
                if (entry.setsSpeed) {
                    EXPECT_EQ(entry.speed, speeds[pattern]);
                }
            }
        }
    }
}

constexpr int kRate = 48000;

// The pitch of a tone from its rising zero crossings between `from` and `to`
// seconds.
double pitchOf(const std::vector<std::int16_t>& sound, double from, double to) {
    const auto first = static_cast<std::size_t>(from * kRate);
    const auto last = std::min(sound.size(), static_cast<std::size_t>(to * kRate));
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    std::size_t crossings = 0;
    for (std::size_t k = first + 1; k < last; ++k) {
        if (sound[k - 1] >= 0 || sound[k] < 0) continue;
        if (crossings == 0) firstCrossing = k;
        lastCrossing = k;
        ++crossings;
    }
    if (crossings < 2) return 0;
    return static_cast<double>(crossings - 1) * kRate / static_cast<double>(lastCrossing - firstCrossing);
}

int peakOf(const std::vector<std::int16_t>& sound, double from, double to) {
    int peak = 0;
    const auto last = std::min(sound.size(), static_cast<std::size_t>(to * kRate));
    for (auto k = static_cast<std::size_t>(from * kRate); k < last; ++k)
        peak = std::max(peak, std::abs(static_cast<int>(sound[k])));
    return peak;
}

// B-1, C-4 and A-5 at their equal-tempered pitch (A-4 at 440 Hz), each for
// eight rows and then silent after a key off.
TEST(PlayerModuleSounds, TonesHaveTheirPitchAndEndAtAKeyOff) {
    XmBuilder xm;
    xm.defaultTempo = 6;
    xm.defaultBpm = 125;
    xm.patterns = {fixture::rowsOf(48)};
    const std::uint8_t notes[] = {24, 49, 70};  // B-1, C-4, A-5
    for (int k = 0; k < 3; ++k)
        xm.patterns[0].set(k * 16, 0, fixture::tone(notes[k])).set(k * 16 + 8, 0, fixture::keyOff());
    constexpr double kRowSeconds = 6 * 2.5 / 125;
    const std::vector<std::int16_t> sound =
        fixture::renderWithLibxmp(fixture::playerModuleInMemory(xm.build()), kRate, 48 * kRowSeconds);
    ASSERT_FALSE(sound.empty());
    for (int k = 0; k < 3; ++k) {
        const double start = k * 16 * kRowSeconds;
        const double pitch = 440 * std::pow(2.0, (notes[k] - 58) / 12.0);
        EXPECT_NEAR(pitchOf(sound, start + 0.01, start + 8 * kRowSeconds - 0.01), pitch, pitch * 0.005)
            << "note " << int{notes[k]};
        EXPECT_GT(peakOf(sound, start, start + 8 * kRowSeconds), 1000);
        const double keyOff = start + 8 * kRowSeconds;
        EXPECT_EQ(peakOf(sound, keyOff + 0.005, keyOff + 8 * kRowSeconds), 0) << "after the key off";
    }
}

// At speed 1 and BPM 125 (a row of 20 ms) each drum sounds in its row and is
// silent from the start of the next.
TEST(PlayerModuleSounds, DrumsEndWithinTheirRow) {
    XmBuilder xm;
    xm.channels = 3;
    xm.defaultBpm = 125;
    xm.patterns = {fixture::rowsOf(16)};
    xm.patterns[0].set(0, 1, fixture::speed(1));
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum)
        xm.patterns[0].set(static_cast<int>(drum - 1) * 2, 2, fixture::tone(keyOfDrum(drum), 2));
    constexpr double kRowSeconds = 2.5 / 125;
    const std::vector<std::int16_t> sound =
        fixture::renderWithLibxmp(fixture::playerModuleInMemory(xm.build()), kRate, 16 * kRowSeconds);
    ASSERT_FALSE(sound.empty());
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        const double start = (drum - 1) * 2 * kRowSeconds;
        EXPECT_GT(peakOf(sound, start, start + kRowSeconds), 500) << "drum " << drum << " in its row";
        EXPECT_EQ(peakOf(sound, start + kRowSeconds, start + 2 * kRowSeconds), 0) << "drum " << drum << " after it";
    }
}

}  // namespace
}  // namespace modbake
