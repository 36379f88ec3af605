#include "song/pattern_conversion.h"

#include <algorithm>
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
constexpr std::int8_t kNoTone = -1;
constexpr std::int32_t kHighestTempoByte = 255;
// The drum number's bit 2 goes to bit 7 of the tone channel 1 byte, its bits
// 1 and 0 to bits 7 and 6 of the tone channel 2 byte.
constexpr unsigned kDrumHighBit = 0x4;
constexpr unsigned kDrumHighShift = 5;
constexpr unsigned kDrumLowBits = 0x3;
constexpr unsigned kDrumLowShift = 6;

// Drum number by instrument and note, indexed by note + 256 * instrument:
// instrument 2 on the white keys of octave 4, C-4 (49) to B-4 (60), gives
// drums 1 to 7; everything else gives 0, no drum. One lookup per entry, with
// no test of the instrument, is what makes the drum rule cheap.
constexpr std::size_t kInstrumentStride = 256;
constexpr std::array<std::uint8_t, 256 * kInstrumentStride> kDrumByKey = [] {
    std::array<std::uint8_t, 256 * kInstrumentStride> table{};
    constexpr std::size_t kit = kDrumInstrument * kInstrumentStride;
    table[kit + 49] = 1;
    table[kit + 51] = 2;
    table[kit + 53] = 3;
    table[kit + 54] = 4;
    table[kit + 56] = 5;
    table[kit + 58] = 6;
    table[kit + 60] = 7;
    return table;
}();

// What one row's entries set, built up channel by channel. Trivial, so that a
// table of them costs nothing until rows are filled in.
struct RowState {
    std::int8_t slot1;
    std::int8_t slot2;
    std::uint8_t drum;
};
constexpr RowState kEmptyRow{kNoTone, kNoTone, 0};

// The rules for one entry, as pure functions of the entry and what the row or
// pattern has so far, so that the running values stay in registers. The speed
// and drum rules, which every entry passes through, are written without
// branches on the entry's values: those are the music's, and a mispredicted
// branch per entry would cost more than the decoding.

// Every channel: effect F below 32 sets the speed; the last one counts.
std::int32_t speedAfter(const PatternEntry& entry, std::int32_t tempo) {
    const bool setsSpeed = entry.effectType == kSpeedEffect && entry.effectParameter <= kMaxSpeed;
    return setsSpeed ? entry.effectParameter : tempo;
}

// Every channel: a drum key of the drum kit; a later channel's drum wins.
std::uint8_t drumAfter(const PatternEntry& entry, std::uint8_t drum) {
    const std::uint8_t number = kDrumByKey[entry.note + kInstrumentStride * entry.instrument];
    return number != 0 ? number : drum;
}

// Channels 0 and 1 also carry tones: an instrument 1 note in range sets the
// tone, key off silences it, an instrument 1 note out of range is skipped.
std::int8_t toneAfter(const PatternEntry& entry, std::int8_t slot, bool& outOfRange) {
    const bool toneNote = entry.instrument == kToneInstrument && entry.note >= 1 && entry.note <= kHighestNote;
    const bool inRange = entry.note >= kLowestTone && entry.note <= kHighestTone;
    outOfRange = toneNote && !inRange;
    if (toneNote && inRange) return static_cast<std::int8_t>(entry.note - kToneIndexOffset);
    return entry.note == kKeyOff ? std::int8_t{0} : slot;
}

void warnNote(std::ostream& warnings, std::uint32_t index, const NoteWarning& note) {
    char line[96];
    std::snprintf(line, sizeof line, "Warning: note out of range (ptn:%2.2x row:%2.2x chn:%i)\n", index,
                  static_cast<unsigned>(note.row), static_cast<int>(note.channel));
    warnings << line;
}

// Writes a block, with the tempo warning when its tempo byte does not fit a byte.
void writeBlock(std::ostream& out, std::ostream& warnings, const PatternBlock& block, std::uint32_t channelCount) {
    if (block.tempoByte < 1 || block.tempoByte > kHighestTempoByte) {
        char line[96];
        std::snprintf(line, sizeof line, "Warning: Tempo or BPM is out of range (ptn:%2.2x row:%2.2x chn:%i)\n",
                      block.index, static_cast<unsigned>(block.rowCount), static_cast<int>(channelCount));
        warnings << line;
    }
    writePatternHead(out, block.index, block.rowCount, block.tempoByte);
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
        writeBlock(out, warnings, block, header.channelCount);
    }
}

}  // namespace

void convertPattern(const Module& module, std::uint32_t index, std::int32_t& tempo, ConvertedPattern& result) {
    const StoredPattern& pattern = locatePattern(module, index);
    const std::uint32_t rowCount = pattern.rowCount;
    const std::uint32_t channelCount = module.header.channelCount;  // at least 2, as checked
    PatternBlock& block = result.block;
    block.index = index;
    block.rowCount = pattern.rowCount;
    result.noteWarningCount = 0;

    std::array<RowState, kMaxRows> rows;
    std::fill_n(rows.begin(), rowCount, kEmptyRow);
    std::int32_t latestTempo = tempo;
    const auto tone = [&](const PatternEntry& entry, std::uint32_t row, std::uint32_t channel, std::int8_t slot) {
        bool outOfRange = false;
        slot = toneAfter(entry, slot, outOfRange);
        if (outOfRange) {
            result.noteWarnings[result.noteWarningCount++] =
                NoteWarning{static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(channel)};
        }
        return slot;
    };

    ByteCursor cursor(patternData(module, pattern));
    const std::size_t wholeRowBound = std::size_t{channelCount} * entry_format::kLongestEntry;
    // Past the end of the data every entry is empty, so decoding stops there.
    for (std::uint32_t row = 0; row < rowCount && cursor.remaining() != 0; ++row) {
        PatternEntry entry;
        if (const ByteView bytes = cursor.peek(wholeRowBound); !bytes.empty()) {
            // The whole row lies in the data: decode it from one checked view.
            std::size_t at = decodeWholeEntry(bytes, entry);
            const std::int8_t slot1 = tone(entry, row, 0, kNoTone);
            std::uint8_t drum = drumAfter(entry, 0);
            std::int32_t speed = speedAfter(entry, latestTempo);
            at += decodeWholeEntry(bytes.subspan(at), entry);
            const std::int8_t slot2 = tone(entry, row, 1, kNoTone);
            drum = drumAfter(entry, drum);
            speed = speedAfter(entry, speed);
            for (std::uint32_t channel = kToneChannels; channel < channelCount; ++channel) {
                at += decodeWholeEntry(bytes.subspan(at), entry);
                drum = drumAfter(entry, drum);
                speed = speedAfter(entry, speed);
            }
            cursor.skip(at);
            rows[row] = RowState{slot1, slot2, drum};
            latestTempo = speed;
            continue;
        }
        RowState& state = rows[row];
        for (std::uint32_t channel = 0; channel < channelCount && cursor.remaining() != 0; ++channel) {
            entry = decodeEntry(cursor);
            if (channel == 0) state.slot1 = tone(entry, row, 0, state.slot1);
            if (channel == 1) state.slot2 = tone(entry, row, 1, state.slot2);
            state.drum = drumAfter(entry, state.drum);
            latestTempo = speedAfter(entry, latestTempo);
        }
    }
    tempo = latestTempo;

    // A row without a tone of its own continues the previous row's tone.
    std::uint8_t previous1 = 0;
    std::uint8_t previous2 = 0;
    for (std::uint32_t row = 0; row < rowCount; ++row) {
        const RowState& state = rows[row];
        const std::uint8_t tone1 = state.slot1 == kNoTone ? previous1 : static_cast<std::uint8_t>(state.slot1);
        const std::uint8_t tone2 = state.slot2 == kNoTone ? previous2 : static_cast<std::uint8_t>(state.slot2);
        block.tone1[row] = static_cast<std::uint8_t>(tone1 | ((state.drum & kDrumHighBit) << kDrumHighShift));
        block.tone2[row] = static_cast<std::uint8_t>(tone2 | ((state.drum & kDrumLowBits) << kDrumLowShift));
        previous1 = tone1;
        previous2 = tone2;
    }
}

void runPatternStage(std::ostream& out, std::ostream& warnings, const Module& module) {
    const ModuleHeader& header = module.header;
    std::int32_t tempo = header.defaultTempo;
    ConvertedPattern converted;
    for (std::uint32_t index = 0; index < module.patterns.size(); ++index) {
        convertPattern(module, index, tempo, converted);
        converted.block.tempoByte = tempo + 1;
        writeBlock(out, warnings, converted.block, header.channelCount);
        for (std::size_t k = 0; k < converted.noteWarningCount; ++k)
            warnNote(warnings, index, converted.noteWarnings[k]);
    }
    writeMissingPatterns(out, warnings, module, tempo);
}

}  // namespace modbake
