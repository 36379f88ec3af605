#include "song/convert.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <utility>
#include <vector>

#include "song/player.h"

namespace modbake {
namespace {

// Only a large default tempo can give a tempo byte past a byte, since a
// speed effect sets at most 31.
void setTempo(PatternBlock& block, std::uint32_t tempo, std::uint16_t channelCount, std::vector<Warning>& warnings) {
    block.tempoByte = tempoByteOf(tempo);
    if (!tempoByteFits(block.tempoByte)) {
        warnings.push_back({.kind = WarningKind::TempoOutOfRange,
                            .pattern = block.index,
                            .rowCount = block.rowCount,
                            .channelCount = channelCount});
    }
}

// Converts each stored pattern as the reader gives it, appending its block and
// row bytes to the song.
class PatternStage final : public PatternSink {
public:
    explicit PatternStage(PatternSink* alongside) : alongside_(alongside) {}

    void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) override {
        header_ = header;
        song_.orders.assign(orders.begin(), orders.end());
        if (header.restartPosition < header.songLength) {
            song_.loopPosition = header.restartPosition;
        } else {
            song_.warnings.push_back(
                {.kind = WarningKind::RestartOutOfRange, .restartPosition = header.restartPosition});
            song_.loopPosition = 0;
        }
        tempo_ = header.defaultTempo;
        song_.blocks.reserve(header.patternCount);
        if (alongside_ != nullptr) alongside_->beginModule(header, orders);
    }

    void takePattern(std::uint32_t index, const StoredPattern& pattern) override {
        // The tempo byte depends on the pattern's last tempo effect, and its
        // warning comes before those of the pattern's notes.
        noteWarnings_.clear();
        PatternBlock block = convertPattern(index, pattern);
        setTempo(block, tempo_, header_.channelCount, song_.warnings);
        song_.warnings.insert(song_.warnings.end(), noteWarnings_.begin(), noteWarnings_.end());
        song_.blocks.push_back(block);
        if (alongside_ != nullptr) alongside_->takePattern(index, pattern);
    }

    const ModuleHeader& header() const { return header_; }

    // The song, once the last pattern has been taken.
    Song finish() {
        addMissingPatterns();
        return std::move(song_);
    }

private:
    PatternBlock convertPattern(std::uint32_t index, const StoredPattern& pattern);
    void addMissingPatterns();

    PatternSink* alongside_;
    ModuleHeader header_;
    Song song_;
    std::uint32_t tempo_ = 0;
    std::vector<Warning> noteWarnings_;
};

// Gives pattern `index`'s block, its row bytes appended to the song, and sets
// the running tempo to the pattern's last tempo effect, if it has one.
PatternBlock PatternStage::convertPattern(std::uint32_t index, const StoredPattern& pattern) {
    PatternBlock block;
    block.index = index;
    block.rowCount = pattern.rowCount;
    block.firstRowByte = song_.rowBytes.size();
    song_.rowBytes.resize(block.firstRowByte + 2 * std::size_t{pattern.rowCount});
    std::uint8_t* const tone1 = song_.rowBytes.data() + block.firstRowByte;
    std::uint8_t* const tone2 = tone1 + pattern.rowCount;

    // Every pattern starts silent; a tone then holds until its channel's next
    // tone note or key off.
    std::uint8_t tones[kToneChannels] = {0, 0};
    std::uint32_t runningTempo = tempo_;
    // Each entry goes through the drum and tempo rules as it is read; only
    // the two tone channels' entries are kept for the tone rule. Once the
    // data have ended, every entry left is empty, so the rows left are
    // written without reading them: a pattern costs what its data hold and
    // the rows it writes, whatever the module's channel count.
    EntryReader entries(pattern.data);
    std::uint32_t rowIndex = 0;
    for (; rowIndex < pattern.rowCount && !entries.ended(); ++rowIndex) {
        std::uint8_t drum = 0;
        PatternEntry toneEntries[kToneChannels];
        for (PatternEntry& entry : toneEntries) {
            entry = entries.next();
            drum = drumAfter(entry, drum);
            runningTempo = tempoAfter(entry, runningTempo);
        }
        for (std::uint32_t channel = kToneChannels; channel < header_.channelCount && !entries.ended(); ++channel) {
            const PatternEntry entry = entries.next();
            drum = drumAfter(entry, drum);
            runningTempo = tempoAfter(entry, runningTempo);
        }
        for (std::uint32_t channel = 0; channel < kToneChannels; ++channel) {
            const ToneChange change = toneAfter(toneEntries[channel], tones[channel]);
            if (change.noteOutOfRange)
                noteWarnings_.push_back(
                    {.kind = WarningKind::NoteOutOfRange, .pattern = index, .row = rowIndex, .channel = channel});
            tones[channel] = change.tone;
        }
        tone1[rowIndex] = tone1Byte(tones[0], drum);
        tone2[rowIndex] = tone2Byte(tones[1], drum);
    }
    // The empty rows after the data: the tones hold, no drum plays and the
    // tempo stays.
    std::fill(tone1 + rowIndex, tone1 + pattern.rowCount, tone1Byte(tones[0], 0));
    std::fill(tone2 + rowIndex, tone2 + pattern.rowCount, tone2Byte(tones[1], 0));
    tempo_ = runningTempo;
    return block;
}

// Order entries naming patterns the module does not store get an empty block
// each, so that every label the order list uses is defined.
void PatternStage::addMissingPatterns() {
    std::bitset<kPatternTableSize> missing;
    for (const std::uint8_t pattern : song_.orders)
        if (pattern >= header_.patternCount) missing.set(pattern);
    for (std::uint32_t pattern = 0; pattern < missing.size(); ++pattern) {
        if (!missing.test(pattern)) continue;
        song_.warnings.push_back(
            {.kind = WarningKind::MissingPattern, .pattern = pattern, .rowCount = kMissingPatternRows});
        PatternBlock block;
        block.index = pattern;
        block.rowCount = kMissingPatternRows;
        block.firstRowByte = song_.rowBytes.size();
        song_.rowBytes.resize(block.firstRowByte + 2 * std::size_t{kMissingPatternRows}, 0);
        setTempo(block, tempo_, header_.channelCount, song_.warnings);
        song_.blocks.push_back(block);
    }
}

}  // namespace

SongResult convertModule(ModuleSource& source, PatternSink* alongside) {
    PatternStage stage(alongside);
    if (const std::optional<ReadError> error = readModule(source, stage)) return {Song{}, error, stage.header()};
    return {stage.finish(), std::nullopt, stage.header()};
}

SongResult convertModule(ByteView bytes, PatternSink* alongside) {
    MemorySource source(bytes);
    return convertModule(source, alongside);
}

}  // namespace modbake
