/*
 * Walks stored patterns row by row, keeping the tone each tone channel holds and the drum each row
 * ends with, and records as marks the notes and effects that the player leaves out. beginModule
 * starts a fresh scan and has to come before the takePattern calls, which each append one pattern
 * to it. A row is read whole before its entries are judged, because a later channel can still
 * change the row's drum. Row and instrument buffers are kept from pattern to pattern, while the
 * instrument numbers in them are set back to 0 at each pattern's end.
 */
#include "report/scan.h"

#include <algorithm>
#include <limits>

namespace modbake::report {
namespace {

constexpr std::uint8_t kPositionJump = 0xB;
constexpr std::uint8_t kPatternBreak = 0xD;
constexpr std::uint8_t kExtendedEffect = 0xE;
constexpr std::uint8_t kPatternLoop = 0x6;   // E6x
constexpr std::uint8_t kPatternDelay = 0xE;  // EEx
constexpr unsigned kDigitShift = 4;
constexpr std::uint8_t kDigitMask = 0xF;
// No real row can equal this, since rows stay below a 32-bit row count.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

bool isEmpty(const PatternEntry& entry) {
    return (entry.note | entry.instrument | entry.volume | entry.effectType | entry.effectParameter) == 0;
}

// Only the high digit of an extended effect's parameter picks the command: 0x63 gives 6, a pattern
// loop, and its low digit 3 is left to courseParameter.
std::optional<Course> courseOf(const PatternEntry& entry) {
    if (entry.effectType == kPositionJump) return Course::PositionJump;
    if (entry.effectType == kPatternBreak) return Course::PatternBreak;
    if (entry.effectType == kExtendedEffect) {
        const unsigned command = entry.effectParameter >> kDigitShift;
        if (command == kPatternLoop) return Course::PatternLoop;
        if (command == kPatternDelay) return Course::PatternDelay;
    }
    return std::nullopt;
}

std::uint8_t courseParameter(Course course, std::uint8_t parameter) {
    const bool extended = course == Course::PatternLoop || course == Course::PatternDelay;
    return extended ? static_cast<std::uint8_t>(parameter & kDigitMask) : parameter;
}

// Runs of two speeds alternating on consecutive rows.
std::vector<Swing> swingsOf(const std::vector<RowSpeed>& speeds) {
    std::vector<Swing> swings;
    const auto steps = [&](std::size_t k) {  // row k follows row k - 1 at another speed
        return speeds[k].row == speeds[k - 1].row + 1 && speeds[k].speed != speeds[k - 1].speed;
    };
    // First index of the run being followed. The loop goes one step past the last entry so that a
    // run reaching the end is closed too.
    std::size_t start = 0;
    for (std::size_t k = 1; k <= speeds.size(); ++k) {
        // The second entry of a run need only differ from the first; from the third on, each must
        // equal the one two before. With speeds 6, 3, 6, 3, 4 on rows 0 to 4, the 4 is not the 6
        // two before it, so a run of four closes there.
        const bool goesOn = k < speeds.size() && steps(k) && (k - start < 2 || speeds[k].speed == speeds[k - 2].speed);
        if (goesOn) continue;
        // The push reads speeds[start + 1], so kSwingRows must not drop below 2.
        if (k - start >= kSwingRows)
            swings.push_back({speeds[start].row, static_cast<std::uint32_t>(k - start), speeds[start].speed,
                              speeds[start + 1].speed});
        // The last row of a closed run may open the next one, as 3, 4 does after 6, 3, 6, 3; after
        // a gap or an equal speed the new run starts at k itself.
        start = k < speeds.size() && steps(k) ? k - 1 : k;
    }
    return swings;
}

}  // namespace

// Decides which flag mark sets on a row. A kind not listed here counts as a left-out note, so a
// new effect kind has to be added.
bool isEffectKind(LeftOut kind) {
    switch (kind) {
        case LeftOut::VolumeColumn:
        case LeftOut::OtherEffect:
        case LeftOut::BpmEffect:
        case LeftOut::SpeedInPattern:
        case LeftOut::StopEffect:
        case LeftOut::SpeedFromStoredOrder:
        case LeftOut::SongCourse:
            return true;
        default:
            return false;
    }
}

void EntryScan::beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) {
    scan_ = ModuleScan{};
    scan_.header = header;
    scan_.orders.assign(orders.begin(), orders.end());
    scan_.patterns.reserve(header.patternCount);
    // A module may declare 65535 channels and store a few bytes.
    row_.clear();
    // Emptied along with row_, because takePattern grows the two together and tests only the size
    // of row_.
    instruments_.clear();
    named_.clear();
}

// Updates module tally, pattern tally and row flags together. The row must lie below the pattern's
// row count, as it indexes rowsLeftOut.
void EntryScan::mark(const Mark& mark, std::uint32_t pattern, PatternScan& scan) {
    const auto k = static_cast<std::size_t>(mark.kind);
    LeftOutTally& tally = scan_.leftOut[k];
    ++tally.count;
    if (tally.first.size() < kPlacesShown) tally.first.push_back({pattern, mark.row, mark.channel});
    ++scan.leftOut[k];
    // Counts a row once per kind, which works because marks arrive in row order: two of a kind in
    // row 5 add 2 to the count but 1 to rowsWith.
    if (lastRowWith_[k] != mark.row) {
        ++scan.rowsWith[k];
        lastRowWith_[k] = mark.row;
    }
    scan.marks.push_back(mark);
    scan.rowsLeftOut[mark.row] |= isEffectKind(mark.kind) ? kEffectsLeftOut : kNotesLeftOut;
}

void EntryScan::countEffect(const PatternEntry& entry) {
    EffectTally& effects = scan_.effects;
    if (entry.effectType >= kEffectTypes)
        ++effects.unknown;
    else if (entry.effectType == kExtendedEffect)
        ++effects.extended[entry.effectParameter >> kDigitShift];
    else
        ++effects.byType[entry.effectType];
}

// The index only labels places in the tally; the pattern's position in the scan follows the order
// of calls.
void EntryScan::takePattern(std::uint32_t index, const StoredPattern& stored) {
    PatternScan& pattern = scan_.patterns.emplace_back();
    pattern.rowCount = stored.rowCount;
    pattern.rowsLeftOut.assign(stored.rowCount, 0);
    // Without this, a mark in a row with the same number as the previous pattern's last marked one
    // would not be counted.
    lastRowWith_.fill(kNoRow);
    // Each tone channel's tone as the player has it, which every pattern
    // starts without.
    std::array<std::uint8_t, kToneChannels> tones{};
    EntryReader entries(stored.data);
    // Once the data are used up, every row left is empty and says nothing.
    for (std::uint32_t row = 0; row < stored.rowCount && !entries.ended(); ++row) {
        // The row's drum is the last channel's; earlier different drums are
        // lost. Where the data end inside the row, its other entries are
        // empty: a module may declare thousands of channels and store a byte.
        std::uint8_t rowDrum = 0;
        std::uint32_t drumChannel = 0;
        std::uint32_t entriesRead = 0;
        for (; entriesRead < scan_.header.channelCount && !entries.ended(); ++entriesRead) {
            if (entriesRead == row_.size()) {
                row_.emplace_back();
                instruments_.push_back(0);
            }
            row_[entriesRead] = entries.next();
            if (drumOf(row_[entriesRead]) != 0) drumChannel = entriesRead;
            rowDrum = drumAfter(row_[entriesRead], rowDrum);
        }
        if (rowDrum != 0) pattern.drums.push_back({row, drumChannel});
        std::optional<RowSpeed> rowSpeed;
        // Held back until the row is read through, as the last channel's speed stands: 3 in
        // channel 0 and 6 in channel 2 leave 6.
        Mark speedAt;
        std::optional<RowBpm> rowBpm;
        // Stops at entriesRead, not at the size of row_, which may still hold entries of a longer
        // row before.
        for (std::uint32_t channel = 0; channel < entriesRead; ++channel) {
            const PatternEntry& entry = row_[channel];
            if (isEmpty(entry)) continue;
            const Mark at{row,
                          channel,
                          LeftOut::OtherEffect,
                          entry.note,
                          entry.instrument,
                          entry.effectType,
                          entry.effectParameter};
            const auto note = [&](LeftOut kind) {
                Mark marked = at;
                marked.kind = kind;
                mark(marked, index, pattern);
            };
            const bool toneChannel = isToneChannel(channel);
            if (isNote(entry.note)) {
                if (entry.instrument == 0) {
                    Mark marked = at;
                    marked.kind = LeftOut::NoInstrument;
                    // The number last named in this channel on an earlier row of the pattern, or 0
                    // if there was none.
                    marked.instrument = instruments_[channel];
                    mark(marked, index, pattern);
                } else if (isToneInstrument(entry.instrument)) {
                    if (!toneChannel)
                        note(LeftOut::ToneOffToneChannels);
                    else if (!isInToneRange(entry.note))
                        note(LeftOut::NoteOutOfRange);
                    else if (tones[channel] != 0 && toneOfNote(entry.note) == tones[channel])
                        note(LeftOut::RepeatedNote);
                } else if (isDrumInstrument(entry.instrument)) {
                    const std::uint8_t drum = drumOfKey(entry.note);
                    if (drum == 0) {
                        note(LeftOut::OffDrumKeys);
                    } else {
                        // Both marks can fall on one entry. If channel 1 has drum 2 and channel 3
                        // has drum 5, the row keeps 5 and channel 1 is marked; the same drum twice
                        // marks neither.
                        if (drum != rowDrum) note(LeftOut::DrumReplaced);
                        if (toneChannel && tones[channel] != 0) note(LeftOut::DrumOnToneChannel);
                    }
                } else {
                    note(LeftOut::OtherInstrument);
                }
            } else if (isKeyOff(entry.note) && !toneChannel) {
                note(LeftOut::KeyOffOffToneChannels);
            }
            if (toneChannel) {
                // Has to follow the checks above, which compare the note with the tone held before
                // it.
                tones[channel] = toneAfter(entry, tones[channel]).tone;
                if (row == 0 && (isNote(entry.note) || isKeyOff(entry.note))) pattern.firstRowStrikes[channel] = true;
            }
            if (entry.instrument != 0) {
                // Lists a channel once, at its first instrument in the pattern, for the clean-up
                // at the end.
                if (instruments_[channel] == 0) named_.push_back(channel);
                instruments_[channel] = entry.instrument;
            }
            if (entry.volume != 0) note(LeftOut::VolumeColumn);
            if (isBpmEffect(entry)) {
                note(LeftOut::BpmEffect);
                rowBpm = RowBpm{row, channel, entry.effectParameter};
            } else if (isSpeedEffect(entry)) {
                rowSpeed = RowSpeed{row, channel, entry.effectParameter};
                speedAt = at;
            } else if (const auto course = courseOf(entry)) {
                // Jumps, breaks, loops and delays are noted as the pattern's course and get no
                // mark here.
                pattern.course.push_back({row, channel, *course, courseParameter(*course, entry.effectParameter)});
            } else if (entry.effectType != 0 || entry.effectParameter != 0) {
                note(LeftOut::OtherEffect);
                countEffect(entry);
            }
        }
        if (rowSpeed) {
            // F00 stops a tracker; any other speed after row 0 that differs
            // from the pattern's speed before it is one the player does not
            // follow.
            const bool changes = pattern.speeds.empty() || pattern.speeds.back().speed != rowSpeed->speed;
            if (rowSpeed->speed == 0) {
                speedAt.kind = LeftOut::StopEffect;
                mark(speedAt, index, pattern);
            } else if (row > 0 && changes) {
                speedAt.kind = LeftOut::SpeedInPattern;
                mark(speedAt, index, pattern);
            }
            // Added only after the comparison, which would otherwise find the speed equal to
            // itself. Speeds 6, 6, 4 on rows 0, 4, 8 mark row 8 alone.
            pattern.speeds.push_back(*rowSpeed);
            pattern.lastSpeed = rowSpeed->speed;
            if (row == 0)
                pattern.firstRowSpeed = rowSpeed->speed;
            else
                pattern.speedAfterFirstRow = true;
        }
        if (rowBpm) pattern.bpms.push_back(*rowBpm);
    }
    pattern.swings = swingsOf(pattern.speeds);
    // Channels were listed in the order they first named an instrument; sorting puts
    // lastInstruments in channel order.
    std::ranges::sort(named_);
    for (const std::uint32_t channel : named_) {
        pattern.lastInstruments.push_back({channel, instruments_[channel]});
        // Only channels that named an instrument need resetting, and the next pattern relies on
        // finding 0 in all of them.
        instruments_[channel] = 0;
    }
    named_.clear();
}

}  // namespace modbake::report
