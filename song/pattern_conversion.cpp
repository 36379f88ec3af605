#include "song/pattern_conversion.h"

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
constexpr std::int32_t kHighestTempoByte = 255;
// The drum number's bit 2 goes to bit 7 of the tone channel 1 byte, its bits
// 1 and 0 to bits 7 and 6 of the tone channel 2 byte.
constexpr unsigned kDrumHighBit = 0x4;
constexpr unsigned kDrumHighShift = 5;
constexpr unsigned kDrumLowBits = 0x3;
constexpr unsigned kDrumLowShift = 6;

// What a key, a note played with an instrument, does to the two rules that
// depend on it, looked up rather than worked out: one lookup per entry, with
// no test of the note or the instrument, is what makes the rules cheap.
struct KeyRule {
    // Every channel: instrument 2 on the white keys of octave 4, C-4 (49) to
    // B-4 (60), plays drums 1 to 7; 0 is no drum.
    std::uint8_t drum;
    // Channels 0 and 1: the tone index the key sets (0 silences), or
    // kHoldsTone, with kSkipsNote for a tone note out of range.
    std::uint8_t tone;
};
constexpr std::uint8_t kHoldsTone = 0x40;
constexpr std::uint8_t kSkipsNote = 0x80;

// Indexed by note + 256 * instrument, as an entry's first two bytes read
// little-endian when it is unpacked.
constexpr std::size_t kInstrumentStride = 256;
constexpr std::array<KeyRule, 256 * kInstrumentStride> kKeyRules = [] {
    std::array<KeyRule, 256 * kInstrumentStride> table{};
    for (std::size_t instrument = 0; instrument < 256; ++instrument) {
        for (std::size_t note = 0; note < 256; ++note) {
            KeyRule& rule = table[note + kInstrumentStride * instrument];
            const bool toneNote = instrument == kToneInstrument && note >= 1 && note <= kHighestNote;
            if (toneNote && note >= kLowestTone && note <= kHighestTone)
                rule.tone = static_cast<std::uint8_t>(note - kToneIndexOffset);
            else if (toneNote)
                rule.tone = kHoldsTone | kSkipsNote;
            else
                rule.tone = note == kKeyOff ? 0 : kHoldsTone;
        }
    }
    constexpr std::size_t kit = kDrumInstrument * kInstrumentStride;
    table[kit + 49].drum = 1;
    table[kit + 51].drum = 2;
    table[kit + 53].drum = 3;
    table[kit + 54].drum = 4;
    table[kit + 56].drum = 5;
    table[kit + 58].drum = 6;
    table[kit + 60].drum = 7;
    return table;
}();

// An entry's two pairs of fields that the rules read, each as one value: the
// way an unpacked entry's first two and last two bytes read little-endian.
std::uint16_t keyOf(const PatternEntry& entry) {
    return static_cast<std::uint16_t>(entry.note | (entry.instrument << 8));
}
std::uint16_t effectOf(const PatternEntry& entry) {
    return static_cast<std::uint16_t>(entry.effectType | (entry.effectParameter << 8));
}

// The rules for one entry, as pure functions of the entry and what the row or
// pattern has so far, so that the running values stay in registers. The speed
// and drum rules, which every entry passes through, are written without
// branches on the entry's values: those are the music's, and a mispredicted
// branch per entry would cost more than the decoding.

// Every channel: effect F below 32 sets the speed; the last one counts. The
// effect comes as its type and parameter in one value (see effectOf); the
// mask keeps the type and the parameter bits that only values above 31 have.
constexpr std::uint32_t kSpeedMask = 0xff | ((0xff & ~std::uint32_t{kMaxSpeed}) << 8);
static_assert(((kMaxSpeed + 1) & kMaxSpeed) == 0, "the speed limit must be one below a power of two");
constexpr std::uint32_t kSetsSpeed = kSpeedEffect;
std::int32_t speedAfter(std::uint32_t effect, std::int32_t tempo) {
    return (effect & kSpeedMask) == kSetsSpeed ? static_cast<std::int32_t>(effect >> 8) : tempo;
}

// Every channel: a drum key of the drum kit; a later channel's drum wins.
std::uint8_t drumAfter(std::uint16_t key, std::uint8_t drum) {
    const std::uint8_t number = kKeyRules[key].drum;
    return number != 0 ? number : drum;
}

// Channels 0 and 1 also carry tones: an instrument 1 note in range sets the
// tone, key off silences it, an instrument 1 note out of range is skipped;
// otherwise the channel holds the tone it had.
std::uint8_t toneAfter(std::uint16_t key, std::uint8_t held, bool& outOfRange) {
    const std::uint8_t rule = kKeyRules[key].tone;
    outOfRange = (rule & kSkipsNote) != 0;
    return (rule & kHoldsTone) != 0 ? held : rule;
}

// Two adjacent bytes of an entry as one little-endian value.
std::uint16_t bytePair(ByteView bytes, std::size_t at) {
    const std::uint8_t* pair = bytes.data() + at;
    return static_cast<std::uint16_t>(pair[0] | (pair[1] << 8));
}

// Rows whose entries all have one form, and so one length, the way dense
// patterns store them: unpacked entries (any first byte below 128), or packed
// ones that all have the same flag byte and store the note, instrument and
// both effect fields, as some programs write every entry. The rules then read
// their fields at fixed offsets without decoding, the note and instrument as
// one two-byte key, the effect type and parameter as another.
struct RowForm {
    std::size_t entryLength;
    std::size_t keyAt;
    std::size_t effectAt;
};

// The row form of entries with first byte `first`, for a form that stores the
// note and instrument side by side, and so the effect type and parameter.
constexpr RowForm rowFormOf(std::uint8_t first) {
    const entry_format::Form form = entry_format::formOf(first);
    return RowForm{form.length, form.layout.offsets[0], form.layout.offsets[2]};
}
// Whether that form stores them side by side, as the row forms need.
constexpr bool readsPairs(std::uint8_t first) {
    const auto& at = entry_format::formOf(first).layout.offsets;  // note, instrument, effect type, parameter
    return at[1] == at[0] + 1 && at[3] == at[2] + 1;
}

constexpr std::uint8_t kWithoutVolumeFlags = entry_format::kPackedFlag | entry_format::kHasNote |
                                             entry_format::kHasInstrument | entry_format::kHasEffectType |
                                             entry_format::kHasEffectParameter;
constexpr std::uint8_t kWithVolumeFlags = kWithoutVolumeFlags | entry_format::kHasVolume;
constexpr RowForm kUnpackedRow = rowFormOf(0);
constexpr RowForm kPackedRowWithoutVolume = rowFormOf(kWithoutVolumeFlags);
constexpr RowForm kPackedRowWithVolume = rowFormOf(kWithVolumeFlags);
static_assert(readsPairs(0) && readsPairs(kWithoutVolumeFlags) && readsPairs(kWithVolumeFlags));

// Applies the drum and speed rules to a row of form `kForm`, whose entries'
// first bytes must match `first` in the bits of `firstMask`; `row` holds
// exactly the row. Gives false, having changed nothing, if one does not.
template <RowForm kForm>
bool fixedFormRules(ByteView row, std::uint8_t first, std::uint8_t firstMask, std::uint8_t& drum,
                    std::int32_t& tempo) {
    std::uint32_t mismatch = 0;
    std::uint8_t rowDrum = 0;
    std::int32_t rowTempo = tempo;
    const auto apply = [&](std::size_t at) {
        mismatch |= row[at] ^ first;
        rowDrum = drumAfter(bytePair(row, at + kForm.keyAt), rowDrum);
        rowTempo = speedAfter(bytePair(row, at + kForm.effectAt), rowTempo);
    };
    // Four entries a step, which spreads the loop's own cost.
    constexpr std::size_t kStep = 4 * kForm.entryLength;
    std::size_t at = 0;
    for (; row.size() - at >= kStep; at += kStep) {
        apply(at);
        apply(at + kForm.entryLength);
        apply(at + 2 * kForm.entryLength);
        apply(at + 3 * kForm.entryLength);
    }
    for (; at != row.size(); at += kForm.entryLength) apply(at);
    if ((mismatch & firstMask) != 0) return false;

    drum = rowDrum;
    tempo = rowTempo;
    return true;
}

// The row at the cursor, if its entries have one of the fixed forms: its
// bytes and where in them the tone channels' keys are, with the drum and
// speed rules applied. An empty view if the row must be decoded entry by entry.
struct FixedFormRow {
    ByteView bytes;
    std::size_t firstKeyAt = 0;
    std::size_t secondKeyAt = 0;
};

template <RowForm kForm>
FixedFormRow tryFixedForm(const ByteCursor& cursor, std::uint32_t channelCount, std::uint8_t first,
                          std::uint8_t firstMask, std::uint8_t& drum, std::int32_t& tempo) {
    const ByteView bytes = cursor.peek(std::size_t{channelCount} * kForm.entryLength);
    if (bytes.empty() || !fixedFormRules<kForm>(bytes, first, firstMask, drum, tempo)) return {};
    return FixedFormRow{bytes, kForm.keyAt, kForm.entryLength + kForm.keyAt};
}

FixedFormRow fixedFormRow(const ByteCursor& cursor, std::uint32_t channelCount, std::uint8_t& drum,
                          std::int32_t& tempo) {
    const ByteView start = cursor.peek(1);
    if (start.empty()) return {};
    const std::uint8_t first = start[0];
    if (!(first & entry_format::kPackedFlag))
        return tryFixedForm<kUnpackedRow>(cursor, channelCount, 0, entry_format::kPackedFlag, drum, tempo);
    if (first == kWithoutVolumeFlags)
        return tryFixedForm<kPackedRowWithoutVolume>(cursor, channelCount, first, 0xff, drum, tempo);
    if (first == kWithVolumeFlags)
        return tryFixedForm<kPackedRowWithVolume>(cursor, channelCount, first, 0xff, drum, tempo);
    return {};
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

    // The tone each channel holds, which a row without a tone of its own keeps.
    std::uint8_t tone1 = 0;
    std::uint8_t tone2 = 0;
    std::int32_t latestTempo = tempo;
    const auto tone = [&](std::uint16_t key, std::uint32_t row, std::uint32_t channel, std::uint8_t held) {
        bool outOfRange = false;
        held = toneAfter(key, held, outOfRange);
        // Written always and kept only when out of range, again without a
        // branch; the table has room for a warning on every tone entry.
        result.noteWarnings[result.noteWarningCount] =
            NoteWarning{static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(channel)};
        result.noteWarningCount += outOfRange;
        return held;
    };

    ByteCursor cursor(patternData(module, pattern));
    const std::size_t wholeRowBound = std::size_t{channelCount} * entry_format::kLongestEntry;
    for (std::uint32_t row = 0; row < rowCount; ++row) {
        std::uint8_t drum = 0;
        PatternEntry entry;
        if (cursor.remaining() == 0) {
            // Past the end of the data every entry is empty: the tones hold.
        } else if (const FixedFormRow fixed = fixedFormRow(cursor, channelCount, drum, latestTempo);
                   !fixed.bytes.empty()) {
            tone1 = tone(bytePair(fixed.bytes, fixed.firstKeyAt), row, 0, tone1);
            tone2 = tone(bytePair(fixed.bytes, fixed.secondKeyAt), row, 1, tone2);
            cursor.skip(fixed.bytes.size());
        } else if (const ByteView bytes = cursor.peek(wholeRowBound); !bytes.empty()) {
            // The whole row lies in the data: decode it from one checked view.
            std::size_t at = decodeWholeEntry(bytes, entry);
            tone1 = tone(keyOf(entry), row, 0, tone1);
            drum = drumAfter(keyOf(entry), drum);
            std::int32_t speed = speedAfter(effectOf(entry), latestTempo);
            at += decodeWholeEntry(bytes.subspan(at), entry);
            tone2 = tone(keyOf(entry), row, 1, tone2);
            drum = drumAfter(keyOf(entry), drum);
            speed = speedAfter(effectOf(entry), speed);
            for (std::uint32_t channel = kToneChannels; channel < channelCount; ++channel) {
                at += decodeWholeEntry(bytes.subspan(at), entry);
                drum = drumAfter(keyOf(entry), drum);
                speed = speedAfter(effectOf(entry), speed);
            }
            cursor.skip(at);
            latestTempo = speed;
        } else {
            for (std::uint32_t channel = 0; channel < channelCount && cursor.remaining() != 0; ++channel) {
                entry = decodeEntry(cursor);
                if (channel == 0) tone1 = tone(keyOf(entry), row, 0, tone1);
                if (channel == 1) tone2 = tone(keyOf(entry), row, 1, tone2);
                drum = drumAfter(keyOf(entry), drum);
                latestTempo = speedAfter(effectOf(entry), latestTempo);
            }
        }
        block.tone1[row] = static_cast<std::uint8_t>(tone1 | ((drum & kDrumHighBit) << kDrumHighShift));
        block.tone2[row] = static_cast<std::uint8_t>(tone2 | ((drum & kDrumLowBits) << kDrumLowShift));
    }
    tempo = latestTempo;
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
