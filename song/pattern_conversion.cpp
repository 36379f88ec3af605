#include "song/pattern_conversion.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <span>

namespace modbake {
namespace {

constexpr std::uint8_t kSpeedEffect = 15;
constexpr std::uint8_t kMaxSpeed = 31;  // larger parameters set the BPM
constexpr std::uint8_t kLowestTone = 24;
constexpr std::uint8_t kHighestTone = 70;
constexpr std::uint8_t kHighestNote = 96;
constexpr std::uint8_t kToneIndexOffset = kLowestTone - 1;
constexpr std::uint8_t kToneIndexMask = 0x3F;
constexpr std::int8_t kNoTone = -1;
constexpr std::int32_t kHighestTempoByte = 255;
constexpr std::uint32_t kToneChannels = 2;

// Drum number by note, for the notes C-4 (49) to B-4 (60); 0 selects none.
constexpr std::uint8_t kFirstDrumNote = 49;
constexpr std::array<std::uint8_t, 12> kDrumByNote = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};

std::uint8_t drumNumber(std::uint8_t note) {
    const unsigned key = static_cast<unsigned>(note) - kFirstDrumNote;
    return key < kDrumByNote.size() ? kDrumByNote[key] : 0;
}

void warnTempo(std::ostream& warnings, std::int32_t tempoByte, std::uint32_t index, std::uint32_t rowCount,
               std::uint32_t channelCount) {
    if (tempoByte >= 1 && tempoByte <= kHighestTempoByte) return;
    char line[96];
    std::snprintf(line, sizeof line, "Warning: Tempo or BPM is out of range (ptn:%2.2x row:%2.2x chn:%i)\n", index,
                  rowCount, static_cast<int>(channelCount));
    warnings << line;
}

void warnNote(std::ostream& warnings, std::uint32_t index, std::uint32_t row, std::uint32_t channel) {
    char line[96];
    std::snprintf(line, sizeof line, "Warning: note out of range (ptn:%2.2x row:%2.2x chn:%i)\n", index, row,
                  static_cast<int>(channel));
    warnings << line;
}

void writeBlock(std::ostream& out, const PatternBlock& block) {
    writeRowList(out, std::span(block.tone1.data(), block.rowCount));
    writeRowList(out, std::span(block.tone2.data(), block.rowCount));
}

// Order entries naming patterns the module does not store get an empty block
// each, so that every label the order list uses is defined.
void writeMissingPatterns(std::ostream& out, std::ostream& warnings, const Module& module, std::int32_t tempo) {
    const ModuleHeader& header = module.header;
    std::bitset<kPatternTableSize> missing;
    for (std::uint32_t position = 0; position < header.songLength; ++position) {
        const std::uint8_t pattern = orderAt(module.image, position);
        if (pattern >= header.patternCount) missing.set(pattern);
    }
    PatternBlock block;
    block.rowCount = kMissingPatternRows;
    block.tempoByte = tempo + 1;
    for (std::uint32_t pattern = 0; pattern < missing.size(); ++pattern) {
        if (!missing.test(pattern)) continue;
        char line[96];
        std::snprintf(line, sizeof line, "Warning: Pattern %2.2x is not in the module, written as %u empty rows\n",
                      pattern, static_cast<unsigned>(kMissingPatternRows));
        warnings << line;
        block.index = pattern;
        warnTempo(warnings, block.tempoByte, pattern, block.rowCount, header.channelCount);
        writePatternHead(out, pattern, block.rowCount, block.tempoByte);
        writeBlock(out, block);
    }
}

}  // namespace

void scanPatternTempo(const Module& module, const StoredPattern& pattern, std::int32_t& tempo) {
    ByteCursor cursor(patternData(module, pattern));
    const std::uint32_t entries = std::uint32_t{pattern.rowCount} * module.header.channelCount;
    // Past the end of the data every entry is empty, so decoding stops there.
    for (std::uint32_t k = 0; k < entries && cursor.remaining() != 0; ++k) {
        const PatternEntry entry = decodeEntry(cursor);
        if (entry.effectType == kSpeedEffect && entry.effectParameter <= kMaxSpeed) tempo = entry.effectParameter;
    }
}

void convertPattern(const Module& module, const StoredPattern& pattern, PatternBlock& block,
                    std::ostream& warnings) {
    std::array<std::int8_t, kMaxRows> slot1;
    std::array<std::int8_t, kMaxRows> slot2;
    std::array<std::uint8_t, kMaxRows> drum;
    slot1.fill(kNoTone);
    slot2.fill(kNoTone);
    drum.fill(0);

    const std::uint32_t rowCount = pattern.rowCount;
    const std::uint32_t channelCount = module.header.channelCount;
    ByteCursor cursor(patternData(module, pattern));
    for (std::uint32_t row = 0; row < rowCount && cursor.remaining() != 0; ++row) {
        for (std::uint32_t channel = 0; channel < channelCount && cursor.remaining() != 0; ++channel) {
            const PatternEntry entry = decodeEntry(cursor);
            if (channel < kToneChannels) {
                std::int8_t& slot = channel == 0 ? slot1[row] : slot2[row];
                if (entry.note >= 1 && entry.note <= kHighestNote && entry.instrument == kToneInstrument) {
                    if (entry.note >= kLowestTone && entry.note <= kHighestTone)
                        slot = static_cast<std::int8_t>(entry.note - kToneIndexOffset);
                    else
                        warnNote(warnings, block.index, row, channel);
                } else if (entry.note == kKeyOff) {
                    slot = 0;
                }
            }
            if (entry.instrument == kDrumInstrument) {
                if (const std::uint8_t number = drumNumber(entry.note)) drum[row] = number;
            }
        }
    }

    // A row without a tone of its own continues the previous row's tone.
    std::uint8_t previous1 = 0;
    std::uint8_t previous2 = 0;
    for (std::uint32_t row = 0; row < rowCount; ++row) {
        const std::uint8_t tone1 = slot1[row] == kNoTone ? previous1 : static_cast<std::uint8_t>(slot1[row]);
        const std::uint8_t tone2 = slot2[row] == kNoTone ? previous2 : static_cast<std::uint8_t>(slot2[row]);
        block.tone1[row] = static_cast<std::uint8_t>(tone1 | ((drum[row] & 4) << 5));
        block.tone2[row] = static_cast<std::uint8_t>(tone2 | ((drum[row] & 3) << 6));
        previous1 = block.tone1[row] & kToneIndexMask;
        previous2 = block.tone2[row] & kToneIndexMask;
    }
}

void runPatternStage(std::ostream& out, std::ostream& warnings, const Module& module) {
    const ModuleHeader& header = module.header;
    std::int32_t tempo = header.defaultTempo;
    PatternBlock block;
    for (std::uint32_t index = 0; index < module.patterns.size(); ++index) {
        const StoredPattern& pattern = module.patterns[index];
        scanPatternTempo(module, pattern, tempo);
        block.index = index;
        block.rowCount = pattern.rowCount;
        block.tempoByte = tempo + 1;
        warnTempo(warnings, block.tempoByte, index, pattern.rowCount, header.channelCount);
        writePatternHead(out, index, block.rowCount, block.tempoByte);
        convertPattern(module, pattern, block, warnings);
        writeBlock(out, block);
    }
    writeMissingPatterns(out, warnings, module, tempo);
}

}  // namespace modbake
