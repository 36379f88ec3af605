#include "song/pattern_conversion.h"

#include <array>
#include <bitset>

namespace modbake {
namespace {

constexpr std::uint32_t kToneChannels = 2;
constexpr std::uint8_t kToneInstrument = 1;
constexpr std::uint8_t kDrumInstrument = 2;
constexpr std::uint8_t kKeyOff = 97;
constexpr std::uint8_t kHighestNote = 96;
constexpr std::uint8_t kLowestTone = 24;   // B-1
constexpr std::uint8_t kHighestTone = 70;
constexpr std::uint8_t kSpeedEffect = 15;  // effect F
constexpr std::uint8_t kMaxSpeed = 31;     // larger parameters set the BPM
constexpr std::uint32_t kHighestTempoByte = 255;

// The drum kit: the white keys of octave 4, C-4 (49) to B-4 (60), play drums 1
// to 7; every other note plays none.
constexpr std::array<std::uint8_t, 256> kDrumOfNote = [] {
    std::array<std::uint8_t, 256> drums{};
    drums[49] = 1;  // C-4
    drums[51] = 2;  // D-4
    drums[53] = 3;  // E-4
    drums[54] = 4;  // F-4
    drums[56] = 5;  // G-4
    drums[58] = 6;
    drums[60] = 7;  // B-4
    return drums;
}();

// The drum number's bit 2 goes to bit 7 of the tone channel 1 byte, its bits
// 1 and 0 to bits 7 and 6 of the tone channel 2 byte.
constexpr unsigned kDrumHighBit = 0x4;
constexpr unsigned kDrumHighShift = 5;
constexpr unsigned kDrumLowBits = 0x3;
constexpr unsigned kDrumLowShift = 6;

// A tone channel's tone after an entry: an instrument 1 note in range sets it,
// key off silences it, and anything else, an instrument 1 note out of range
// included, leaves it as it was.
struct ToneChange {
    std::uint8_t tone;
    bool noteOutOfRange;
};

ToneChange toneAfter(const PatternEntry& entry, std::uint8_t tone) {
    if (entry.note == kKeyOff) return {0, false};
    if (entry.instrument != kToneInstrument || entry.note < 1 || entry.note > kHighestNote) return {tone, false};
    if (entry.note < kLowestTone || entry.note > kHighestTone) return {tone, true};
    return {static_cast<std::uint8_t>(entry.note - kLowestTone + 1), false};
}

// The drum and speed rules see every entry of every channel, and their
// conditions hold for entries scattered as the music has them, so they are
// written to compile without branches: `&` rather than `&&`, and a mask made
// from a condition rather than a test of it.

// A row's drum after an entry on any channel: a drum key of the drum kit
// selects its drum; a later channel's drum wins.
std::uint8_t drumAfter(const PatternEntry& entry, std::uint8_t drum) {
    const auto number = static_cast<std::uint8_t>(kDrumOfNote[entry.note] & -(entry.instrument == kDrumInstrument));
    return number != 0 ? number : drum;
}

// The running tempo after an entry on any channel: effect F below 32 sets it.
std::uint32_t tempoAfter(const PatternEntry& entry, std::uint32_t tempo) {
    const bool setsSpeed = (entry.effectType == kSpeedEffect) & (entry.effectParameter <= kMaxSpeed);
    return setsSpeed ? entry.effectParameter : tempo;
}

// The block's tempo byte is the running tempo plus one; a value past a byte
// is written all the same, with a warning. Only a large default tempo can give
// one, since a speed effect sets at most 31.
void setTempo(PatternBlock& block, std::uint32_t tempo, std::uint16_t channelCount, std::vector<Warning>& warnings) {
    block.tempoByte = tempo + 1;
    if (block.tempoByte > kHighestTempoByte)
        warnings.push_back({WarningKind::TempoOutOfRange, block.index, block.rowCount, channelCount});
}

}  // namespace

PatternBlock convertPattern(const Module& module, std::uint32_t index, std::uint32_t& tempo,
                            std::vector<Warning>& warnings) {
    const StoredPattern& pattern = module.patterns[index];
    PatternBlock block;
    block.index = index;
    block.rowCount = pattern.rowCount;
    block.rowBytes.resize(2 * std::size_t{pattern.rowCount});
    const std::span<std::uint8_t> tone1 = block.tone1();
    const std::span<std::uint8_t> tone2 = block.tone2();

    // Every pattern starts silent; a tone then holds until its channel's next
    // tone note or key off.
    std::uint8_t tones[kToneChannels] = {0, 0};
    std::uint32_t runningTempo = tempo;
    // A row's entries are taken first and the rules applied to them after, so
    // that each of the two loops keeps what it carries from entry to entry in
    // registers.
    std::vector<PatternEntry> row(module.header.channelCount);
    EntryReader entries(pattern.data);
    for (std::uint32_t rowIndex = 0; rowIndex < pattern.rowCount; ++rowIndex) {
        for (PatternEntry& entry : row) entry = entries.next();
        for (std::uint32_t channel = 0; channel < kToneChannels; ++channel) {
            const ToneChange change = toneAfter(row[channel], tones[channel]);
            if (change.noteOutOfRange) warnings.push_back({WarningKind::NoteOutOfRange, index, rowIndex, channel});
            tones[channel] = change.tone;
        }
        std::uint8_t drum = 0;
        for (const PatternEntry& entry : row) {
            drum = drumAfter(entry, drum);
            runningTempo = tempoAfter(entry, runningTempo);
        }
        tone1[rowIndex] = static_cast<std::uint8_t>(tones[0] | ((drum & kDrumHighBit) << kDrumHighShift));
        tone2[rowIndex] = static_cast<std::uint8_t>(tones[1] | ((drum & kDrumLowBits) << kDrumLowShift));
    }
    tempo = runningTempo;
    return block;
}

Song convert(const Module& module) {
    const ModuleHeader& header = module.header;
    Song song;
    song.orders = module.orders;
    if (header.restartPosition < header.songLength) {
        song.loopPosition = header.restartPosition;
    } else {
        song.warnings.push_back({WarningKind::RestartOutOfRange, 0, header.restartPosition, 0});
        song.loopPosition = 0;
    }

    std::uint32_t tempo = header.defaultTempo;
    song.blocks.reserve(module.patterns.size());
    std::vector<Warning> noteWarnings;
    for (std::uint32_t index = 0; index < module.patterns.size(); ++index) {
        // The tempo byte depends on the pattern's last speed effect, and its
        // warning comes before those of the pattern's notes.
        noteWarnings.clear();
        PatternBlock block = convertPattern(module, index, tempo, noteWarnings);
        setTempo(block, tempo, header.channelCount, song.warnings);
        song.warnings.insert(song.warnings.end(), noteWarnings.begin(), noteWarnings.end());
        song.blocks.push_back(std::move(block));
    }

    // Order entries naming patterns the module does not store get an empty
    // block each, so that every label the order list uses is defined.
    std::bitset<kPatternTableSize> missing;
    for (const std::uint8_t pattern : song.orders)
        if (pattern >= header.patternCount) missing.set(pattern);
    for (std::uint32_t pattern = 0; pattern < missing.size(); ++pattern) {
        if (!missing.test(pattern)) continue;
        song.warnings.push_back({WarningKind::MissingPattern, pattern, kMissingPatternRows, 0});
        PatternBlock block;
        block.index = pattern;
        block.rowCount = kMissingPatternRows;
        block.rowBytes.assign(2 * std::size_t{kMissingPatternRows}, 0);
        setTempo(block, tempo, header.channelCount, song.warnings);
        song.blocks.push_back(std::move(block));
    }
    return song;
}

SongResult convertModule(ModuleSource& source, PatternSink* alongside) {
    const ModuleResult read = readModule(source);
    if (read.error) return {Song{}, read.error};
    if (alongside != nullptr) {
        alongside->beginModule(read.module.header, read.module.orders);
        for (std::uint32_t index = 0; index < read.module.patterns.size(); ++index)
            alongside->takePattern(index, read.module.patterns[index]);
    }
    return {convert(read.module), std::nullopt};
}

SongResult convertModule(ByteView bytes, PatternSink* alongside) {
    MemorySource source(bytes);
    return convertModule(source, alongside);
}

}  // namespace modbake
