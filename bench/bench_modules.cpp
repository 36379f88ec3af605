#include "bench_modules.h"

#include <algorithm>

#include "support/xm_builder.h"

namespace modbake::bench {
namespace {

using fixture::Cell;
using fixture::Packing;

constexpr std::uint16_t kOrderTableLength = 256;
constexpr std::uint8_t kVolume = 0x40;  // set on every entry, so that a packed one is never empty
constexpr std::uint8_t kSpeedEffect = 15;
constexpr std::uint8_t kToneInstrument = 1;
constexpr std::uint8_t kDrumInstrument = 2;
constexpr std::uint8_t kLowestTone = 24;
constexpr std::uint32_t kToneRange = 47;
constexpr std::uint8_t kLowestDrumKey = 49;
constexpr std::uint32_t kDrumKeys = 12;
constexpr std::uint32_t kSpeedOneIn = 97;
constexpr std::uint32_t kHighestSpeed = 31;
constexpr std::uint8_t kFieldBits = 0x1f;  // the five fields a flag byte can store

// The same numbers on every run, so that every run times the same module.
class Rolls {
public:
    std::uint32_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 16;
    }

private:
    std::uint32_t state_ = 12345;
};

Cell entryFor(std::uint32_t channel, std::uint32_t roll) {
    Cell cell{0, 0, kVolume, 0, 0};
    if (channel < 2 && roll % 4 == 0) {
        cell.note = static_cast<std::uint8_t>(kLowestTone + roll % kToneRange);
        cell.instrument = kToneInstrument;
    } else if (roll % 8 == 1) {
        cell.note = static_cast<std::uint8_t>(kLowestDrumKey + roll % kDrumKeys);
        cell.instrument = kDrumInstrument;
    }
    if (roll % kSpeedOneIn == 0) {
        cell.effectType = kSpeedEffect;
        cell.effectParameter = static_cast<std::uint8_t>(1 + roll % kHighestSpeed);
    }
    return cell;
}

// Every field of a dense entry is set: a note of the kind its channel plays
// (a tone in range on channels 0 and 1; a key of the drum kit's octave
// or near it elsewhere, with the drum kit or another instrument), any volume
// but 0, and an effect type from 1 to 15, the speed effect F among them, with
// a parameter from 1 to 255 (below 32 an eighth of the time for F).
Cell denseEntryFor(std::uint32_t channel, std::uint32_t roll) {
    constexpr std::uint32_t kNoteSpan = kToneRange;  // every tone in range, so that no warning is written
    constexpr std::uint32_t kEffectTypes = 15;
    constexpr std::uint32_t kParameters = 255;
    constexpr std::uint32_t kInstruments = 3;
    Cell cell;
    if (channel < 2) {
        cell.note = static_cast<std::uint8_t>(kLowestTone + roll % kNoteSpan);
        cell.instrument = kToneInstrument;
    } else {
        cell.note = static_cast<std::uint8_t>(kLowestDrumKey - 2 + roll % (kDrumKeys + 4));
        cell.instrument = static_cast<std::uint8_t>(1 + (roll >> 4) % kInstruments);
    }
    cell.volume = static_cast<std::uint8_t>(1 + (roll >> 3) % 0x40);
    cell.effectType = static_cast<std::uint8_t>(1 + (roll >> 6) % kEffectTypes);
    cell.effectParameter = static_cast<std::uint8_t>(1 + (roll >> 2) % kParameters);
    return cell;
}

Packing packingOf(EntryForm form) {
    switch (form) {
        case EntryForm::Unpacked:
            return Packing::Unpacked;
        case EntryForm::PackedAllButVolume:
            return Packing::AllButVolume;
        case EntryForm::Packed:
        case EntryForm::RandomFlags:
            break;
    }
    return Packing::Shortest;
}

// A module of `patterns` empty patterns, its whole order table playing them
// in turn.
fixture::XmBuilder emptyModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels) {
    fixture::XmBuilder xm;
    xm.channels = channels;
    xm.orders.resize(kOrderTableLength);
    for (std::uint32_t k = 0; k < kOrderTableLength; ++k)
        xm.orders[k] = static_cast<std::uint8_t>(k % std::min(patterns, std::uint32_t{kOrderTableLength}));
    xm.patterns.resize(patterns, fixture::rowsOf(rows));
    return xm;
}

}  // namespace

std::vector<std::uint8_t> makeModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels,
                                     EntryForm form) {
    fixture::XmBuilder xm = emptyModule(patterns, rows, channels);
    Rolls rolls;
    for (fixture::PatternSpec& pattern : xm.patterns) {
        for (int row = 0; row < rows; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                const std::uint32_t roll = rolls.next();
                pattern.set(row, channel, entryFor(static_cast<std::uint32_t>(channel), roll));
                if (form == EntryForm::RandomFlags)
                    pattern.storedFields[{row, channel}] = static_cast<std::uint8_t>((roll >> 10) & kFieldBits);
            }
        }
    }
    return xm.build(packingOf(form));
}

std::vector<std::uint8_t> makeDenseModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels,
                                          bool packed) {
    fixture::XmBuilder xm = emptyModule(patterns, rows, channels);
    Rolls rolls;
    for (fixture::PatternSpec& pattern : xm.patterns)
        for (int row = 0; row < rows; ++row)
            for (int channel = 0; channel < channels; ++channel)
                pattern.set(row, channel, denseEntryFor(static_cast<std::uint32_t>(channel), rolls.next()));
    return xm.build(packed ? Packing::AllFields : Packing::Unpacked);
}

std::vector<std::uint8_t> makeWideModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels) {
    constexpr std::uint8_t kEmptyEntry = 0x80;
    fixture::XmBuilder xm;
    xm.channels = channels;
    xm.orders.resize(kOrderTableLength);
    for (std::uint32_t k = 0; k < kOrderTableLength; ++k)
        xm.orders[k] = static_cast<std::uint8_t>(k % std::min(patterns, std::uint32_t{kOrderTableLength}));
    fixture::PatternSpec pattern = fixture::rowsOf(rows);
    pattern.rawData = fixture::Bytes{kEmptyEntry};
    xm.patterns.resize(patterns, pattern);
    return xm.build();
}

}  // namespace modbake::bench
