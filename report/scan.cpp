#include "report/scan.h"

#include "song/player.h"

namespace modbake::report {

void EntryScan::beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) {
    scan_ = ModuleScan{};
    scan_.header = header;
    scan_.orders.assign(orders.begin(), orders.end());
    scan_.patterns.reserve(header.patternCount);
    row_.assign(header.channelCount, PatternEntry{});
}

void EntryScan::note(LeftOut kind, const Place& place, PatternScan& pattern) {
    const auto k = static_cast<std::size_t>(kind);
    LeftOutTally& tally = scan_.leftOut[k];
    ++tally.count;
    if (tally.first.size() < kPlacesShown) tally.first.push_back(place);
    ++pattern.leftOut[k];
    pattern.rowsLeftOut[place.row] |= kind >= LeftOut::VolumeColumn ? kEffectsLeftOut : kNotesLeftOut;
}

void EntryScan::takePattern(std::uint32_t index, const StoredPattern& stored) {
    PatternScan& pattern = scan_.patterns.emplace_back();
    pattern.rowCount = stored.rowCount;
    pattern.rowsLeftOut.assign(stored.rowCount, 0);
    EntryReader entries(stored.data);
    for (std::uint32_t row = 0; row < stored.rowCount; ++row) {
        // The row's drum is the last channel's; earlier different drums are lost.
        std::uint8_t rowDrum = 0;
        for (PatternEntry& entry : row_) {
            entry = entries.next();
            if (const std::uint8_t drum = drumOf(entry); drum != 0) rowDrum = drum;
        }
        for (std::uint32_t channel = 0; channel < row_.size(); ++channel) {
            const PatternEntry& entry = row_[channel];
            const Place place{index, row, channel};
            const bool toneChannel = isToneChannel(channel);
            if (isNote(entry.note)) {
                if (isToneInstrument(entry.instrument)) {
                    if (!toneChannel)
                        note(LeftOut::ToneOffToneChannels, place, pattern);
                    else if (!isInToneRange(entry.note))
                        note(LeftOut::NoteOutOfRange, place, pattern);
                } else if (isDrumInstrument(entry.instrument)) {
                    const std::uint8_t drum = drumOfKey(entry.note);
                    if (drum == 0)
                        note(LeftOut::OffDrumKeys, place, pattern);
                    else if (drum != rowDrum)
                        note(LeftOut::DrumReplaced, place, pattern);
                } else {
                    note(LeftOut::OtherInstrument, place, pattern);
                }
            } else if (isKeyOff(entry.note) && !toneChannel) {
                note(LeftOut::KeyOffOffToneChannels, place, pattern);
            }
            if (entry.volume != 0) note(LeftOut::VolumeColumn, place, pattern);
            if (isBpmEffect(entry)) {
                note(LeftOut::BpmEffect, place, pattern);
            } else if (isSpeedEffect(entry)) {
                pattern.lastSpeed = entry.effectParameter;
                if (row == 0)
                    pattern.firstRowSpeed = entry.effectParameter;
                else
                    pattern.speedAfterFirstRow = true;
            } else if (entry.effectType != 0 || entry.effectParameter != 0) {
                note(LeftOut::OtherEffect, place, pattern);
            }
        }
    }
}

}  // namespace modbake::report
