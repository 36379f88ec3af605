#include "song/song_sound.h"

#include <algorithm>
#include <cmath>

namespace modbake {
namespace {

constexpr double kConcertPitch = 440.0;
constexpr std::uint8_t kConcertNote = 58;  // A-4's XM note
constexpr double kNotesPerOctave = 12.0;
constexpr std::int32_t kNoBlock = -1;

// Each tone channel's square wave, and the loudest drum: the three together
// stay below full scale.
constexpr float kToneLevel = 0.25F;
constexpr float kDrumLevel = 0.4F;

// One drum's burst: how long it lasts and how dark its noise is (the share of
// each new noise sample let through a one-pole low-pass filter, 1 for white
// noise), with its level falling straight to 0 over its length.
struct DrumSound {
    double milliseconds;
    float brightness;
};

// Drums 1 to 7: kick, snare, closed hat, open hat, low tom, high tom, clap.
constexpr std::array<DrumSound, kDrumCount + 1> kDrums = {{
    {0, 0},
    {70, 0.04F},
    {90, 0.35F},
    {25, 1.0F},
    {110, 0.9F},
    {80, 0.08F},
    {60, 0.15F},
    {45, 0.55F},
}};

constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

double toneFrequency(std::uint8_t tone) {
    const int semitones = static_cast<int>(noteOfTone(tone)) - kConcertNote;
    return kConcertPitch * std::pow(2.0, semitones / kNotesPerOctave);
}

SongSound::SongSound(const Song& song, std::uint32_t sampleRate) : song_(song), sampleRate_(sampleRate) {
    blockOfPattern_.fill(kNoBlock);
    for (std::size_t k = 0; k < song.blocks.size(); ++k)
        if (song.blocks[k].index < blockOfPattern_.size())
            blockOfPattern_[song.blocks[k].index] = static_cast<std::int32_t>(k);
}

bool SongSound::nextRow() {
    if (started_) {
        ++row_;
    } else {
        started_ = true;
        position_ = 0;
        row_ = 0;
    }
    for (; position_ < song_.orders.size(); ++position_, row_ = 0) {
        const std::int32_t block = blockOfPattern_[song_.orders[position_]];
        if (block == kNoBlock) continue;
        const PatternBlock& pattern = song_.blocks[static_cast<std::size_t>(block)];
        if (assembledTicksPerRow(pattern.tempoByte) == 0) continue;
        if (row_ < pattern.rowCount) return true;
    }
    return false;
}

void SongSound::startRow() {
    const PatternBlock& block = song_.blocks[static_cast<std::size_t>(blockOfPattern_[song_.orders[position_]])];
    ticks_ += assembledTicksPerRow(block.tempoByte);
    rowEndSample_ = ticks_ * sampleRate_ / kSoundTicksPerSecond;
    const std::uint8_t bytes[kToneChannels] = {song_.tone1(block)[row_], song_.tone2(block)[row_]};
    for (std::size_t channel = 0; channel < kToneChannels; ++channel) {
        Channel& tone = channels_[channel];
        const std::uint8_t index = toneOfRowByte(bytes[channel]);
        if (index == tone.tone) continue;
        tone.tone = index;
        tone.phase = 0;
        tone.step = index == 0 ? 0 : toneFrequency(index) / sampleRate_;
    }
    drum_ = drumOfRow(bytes[0], bytes[1]);
    drumSample_ = 0;
    noiseSmoothed_ = 0;
}

float SongSound::sample() {
    float value = 0;
    for (Channel& tone : channels_) {
        if (tone.tone == 0) continue;
        value += tone.phase < 0.5 ? kToneLevel : -kToneLevel;
        tone.phase += tone.step;
        tone.phase -= std::floor(tone.phase);
    }
    if (drum_ != 0) {
        const DrumSound& drum = kDrums[drum_];
        const double length = drum.milliseconds * sampleRate_ / kMillisecondsPerSecond;
        if (drumSample_ < length) {
            // A 32-bit xorshift: the same noise on every run.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            const float white = static_cast<float>(noise_) / static_cast<float>(UINT32_MAX) * 2.0F - 1.0F;
            noiseSmoothed_ += drum.brightness * (white - noiseSmoothed_);
            const auto fade = static_cast<float>(1.0 - drumSample_ / length);
            value += kDrumLevel * fade * noiseSmoothed_ / std::sqrt(drum.brightness);
            ++drumSample_;
        }
    }
    return std::clamp(value, -1.0F, 1.0F);
}

std::size_t SongSound::render(std::span<float> out) {
    std::size_t written = 0;
    while (written < out.size() && !finished_) {
        if (sampleAt_ == rowEndSample_) {
            if (!nextRow()) {
                finished_ = true;
                break;
            }
            startRow();
            continue;
        }
        out[written++] = sample();
        ++sampleAt_;
    }
    return written;
}

}  // namespace modbake
