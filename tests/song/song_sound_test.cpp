/*
 * Builds small modules in memory, plays them and checks the samples. songOf converts a module to a
 * Song and play drains a SongSound over it. The tests then compare the length with rows times
 * ticks times samples per tick, or look at the level within chosen rows. Pitch is measured from
 * the waveform itself, and the tempo byte's tick count is checked without playing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "song/convert.h"
#include "song/song_sound.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Cell;
using fixture::keyOff;
using fixture::speed;
using fixture::tone;
using fixture::XmBuilder;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kSamplesPerTick = kRate / kSoundTicksPerSecond;
constexpr std::uint8_t kC4 = 49;
constexpr std::uint8_t kDrumInstrument = 2;

// A refused module is recorded as a failure but does not stop the test, since ASSERT cannot be
// used in a function that returns a value.
Song songOf(const XmBuilder& xm) {
    const fixture::Bytes bytes = xm.build();
    SongResult result = convertModule(ByteView(bytes));
    EXPECT_FALSE(result.error);
    return result.song;
}

// The whole song's samples, taken in blocks of `block`.
std::vector<float> play(const Song& song, std::size_t block = 4096) {
    SongSound sound(song, kRate);
    std::vector<float> samples;
    std::vector<float> piece(block);
    for (;;) {
        const std::size_t n = sound.render(piece);
        samples.insert(samples.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        // A block left unfilled marks the end. When the length is a multiple of the block, as with
        // block 1, a last call returning 0 ends the loop.
        if (n < block) break;
    }
    EXPECT_TRUE(sound.finished());
    EXPECT_EQ(sound.render(piece), 0U);
    return samples;
}

// The frequency of a square wave from its rising edges, over whole periods.
double measuredFrequency(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    std::vector<std::size_t> rises;
    for (std::size_t k = from + 1; k < to; ++k)
        if (samples[k - 1] <= 0 && samples[k] > 0) rises.push_back(k);
    if (rises.size() < 2) return 0;
    // N rises bound N - 1 whole periods: rises at 100, 200 and 300 give 2 * 48000 / 200 = 480 Hz.
    return static_cast<double>(rises.size() - 1) * kRate / static_cast<double>(rises.back() - rises.front());
}

struct PitchCase {
    std::uint8_t tone;
    double hertz;
};

TEST(SongSound, TonesSoundAtTheirEqualTemperedPitch) {
    const PitchCase cases[] = {{1, 61.735}, {toneOfNote(kC4), 261.626}, {toneOfNote(58), 440.0}, {47, 880.0}};
    for (const PitchCase& c : cases) {
        EXPECT_NEAR(toneFrequency(c.tone), c.hertz, c.hertz * 1e-4) << int{c.tone};
        XmBuilder xm;
        // The note is held for 64 rows of 31 ticks, so the rounding of edges to whole samples is
        // spread over many periods.
        xm.patterns = {fixture::rowsOf(64).set(0, 0, tone(noteOfTone(c.tone))).set(0, 1, speed(31))};
        const std::vector<float> samples = play(songOf(xm));
        ASSERT_EQ(samples.size(), 64U * 31 * kSamplesPerTick);
        EXPECT_NEAR(measuredFrequency(samples, 0, samples.size()), c.hertz, c.hertz * 0.005) << int{c.tone};
    }
}

TEST(SongSound, RowsLastTheirBlocksTicksAndKeyOffIsSilence) {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(8).set(0, 0, tone(kC4)).set(0, 2, speed(3)).set(5, 0, keyOff())};
    xm.channels = 3;
    const std::vector<float> samples = play(songOf(xm));
    const std::size_t row = 3 * kSamplesPerTick;
    ASSERT_EQ(samples.size(), 8 * row);
    // The square wave steps between two levels without resting at zero, so an exact zero here
    // would be a gap in the note.
    for (std::size_t k = 0; k < 5 * row; ++k) ASSERT_NE(samples[k], 0.0F) << k;
    for (std::size_t k = 5 * row; k < samples.size(); ++k) ASSERT_EQ(samples[k], 0.0F) << k;
}

// Speed 0 plays no rows, as the report counts them; a pattern the module
// does not store plays its 64 empty rows; the song plays once, to the end
// of its order list.
TEST(SongSound, TheOrderListPlaysOnceAndSpeedZeroPlaysNoRows) {
    XmBuilder xm;
    // Pattern 2 is stored but not ordered, yet its speed reaches pattern 3: the speed runs through
    // the stored patterns, not the order played. The restart at 1 adds nothing to the 8 + 320 + 8
    // ticks.
    xm.orders = {0, 1, 3, 0};
    xm.restart = 1;
    xm.patterns = {fixture::rowsOf(4).set(0, 0, tone(kC4)).set(0, 1, speed(2)),
                   fixture::rowsOf(16).set(0, 0, tone(kC4)).set(0, 1, speed(0)),
                   fixture::rowsOf(2).set(0, 1, speed(5))};
    const std::vector<float> samples = play(songOf(xm));
    // Pattern 0 at speed 2, pattern 1 not at all, the missing pattern 3 at
    // the running speed 5 that pattern 2 left, pattern 0 again.
    EXPECT_EQ(samples.size(), (4 * 2 + 64 * 5 + 4 * 2) * kSamplesPerTick);
}

TEST(SongSound, EachDrumSoundsInItsRowOnly) {
    for (std::uint8_t drum = 1; drum <= kDrumCount; ++drum) {
        XmBuilder xm;
        xm.channels = 3;
        xm.patterns = {
            fixture::rowsOf(2).set(0, 2, Cell{keyOfDrum(drum), kDrumInstrument, 0, 0, 0}).set(0, 1, speed(3))};
        const std::vector<float> samples = play(songOf(xm));
        const std::size_t row = 3 * kSamplesPerTick;
        ASSERT_EQ(samples.size(), 2 * row);
        double energy = 0;
        for (std::size_t k = 0; k < row; ++k) energy += samples[k] * samples[k];
        EXPECT_GT(energy / row, 1e-4) << int{drum};
        // Row 1 is empty, so a drum ringing past its three ticks would show here as a nonzero
        // sample.
        for (std::size_t k = row; k < samples.size(); ++k) ASSERT_EQ(samples[k], 0.0F) << int{drum};
        for (const float sample : samples) ASSERT_LE(std::abs(sample), 1.0F);
    }
}

TEST(SongSound, BlocksOfAnySizeGiveTheSameSamples) {
    XmBuilder xm;
    xm.channels = 3;
    xm.patterns = {fixture::rowsOf(32)
                       .set(0, 0, tone(kC4))
                       .set(0, 1, tone(60))
                       .set(4, 2, Cell{keyOfDrum(2), kDrumInstrument, 0, 0, 0})
                       .set(9, 1, keyOff())
                       .set(0, 2, speed(1))};
    const Song song = songOf(xm);
    // Blocks of 1 put a call boundary between every two samples, and the comparison is exact, so
    // state lost between calls would show.
    EXPECT_EQ(play(song, 1), play(song, 4096));
    EXPECT_EQ(play(song, 777), play(song, 4096));
}

TEST(SongSound, TicksPerRowFollowTheAssembledTempoByte) {
    // The byte is the speed plus one, so 1 means speed 0 and no ticks.
    EXPECT_EQ(assembledTicksPerRow(1), 0U);
    EXPECT_EQ(assembledTicksPerRow(7), 6U);
    EXPECT_EQ(assembledTicksPerRow(32), 31U);
    EXPECT_EQ(assembledTicksPerRow(0x107), 6U);  // an assembler keeps the low byte
}

}  // namespace
}  // namespace modbake
