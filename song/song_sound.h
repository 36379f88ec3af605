// The song made audible, for a listener who has no machine at hand: the
// player's notes and timing, in blocks of samples as they are played, so that
// a song of any length starts at once. The sound only approximates the
// player's: its tones are plain square waves at the equal-tempered pitch of
// each tone's note, its drums short noise bursts, one of its own for each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "song/player.h"
#include "song/song.h"

namespace modbake {

// A tracker plays 50 ticks a second at BPM 125; so does the sound, whatever
// the module's BPM.
inline constexpr std::uint32_t kSoundTicksPerSecond = 50;

// The pitch of a tone index 1 to 47, in hertz: A-4 is 440 Hz.
double toneFrequency(std::uint8_t tone);

// Plays the song once, position after position to the end of its order
// list, each row its block's ticks long; a block of speed 0 plays no rows.
// Samples are mono, from -1 to 1, and exactly 0 where nothing sounds. The
// song must outlive the sound.
class SongSound {
public:
    SongSound(const Song& song, std::uint32_t sampleRate);

    // Fills `out` from the start with the next samples; fewer than its size
    // only once the song has ended, none after.
    std::size_t render(std::span<float> out);
    [[nodiscard]] bool finished() const { return finished_; }

private:
    struct Channel {
        std::uint8_t tone = 0;
        double phase = 0;  // in periods, 0 to 1
        double step = 0;   // periods a sample
    };

    // Moves to the next row that plays, past blocks of speed 0; false at the
    // song's end.
    bool nextRow();
    void startRow();
    float sample();

    const Song& song_;
    std::uint32_t sampleRate_;
    std::array<std::int32_t, 256> blockOfPattern_{};
    std::size_t position_ = 0;
    std::uint32_t row_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::uint64_t ticks_ = 0;         // ticks played to the end of the current row
    std::uint64_t sampleAt_ = 0;      // samples played so far
    std::uint64_t rowEndSample_ = 0;  // the first sample of the next row
    std::array<Channel, kToneChannels> channels_{};
    std::uint8_t drum_ = 0;
    std::uint32_t drumSample_ = 0;  // samples of the drum played
    std::uint32_t noise_ = 1;
    float noiseSmoothed_ = 0;
};

}  // namespace modbake
