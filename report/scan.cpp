/*
 * Condenses each stored pattern into a PatternScan and adds up the module-wide tallies as it goes.
 * beginModule comes first, then one takePattern call per pattern. takePattern reads a whole row
 * into row_, passes its non-empty entries to scanEntry in channel order, and settles the row's
 * tempo once the last channel is done. mark records every difference found, while strike later
 * fills in how long a note's difference lasted. The per-channel scratch vectors are shared by all
 * patterns, so endPattern must both flush them into the summary and reset them for the next one.
 */
#include "report/scan.h"

#include <algorithm>
#include <limits>

namespace modbake::report {
namespace {

// Also stands for "no mark kept" in Waiting::kept. Row counts are held in 16 bits, so no real row
// reaches this value.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

bool isEmpty(const PatternEntry& entry) {
    return (entry.note | entry.instrument | entry.volume | entry.effectType | entry.effectParameter) == 0;
}

// Extended commands other than these two give nullopt, so scanEffects counts them among the other
// effects.
std::optional<Course> courseOf(const PatternEntry& entry) {
    if (entry.effectType == effect::kPositionJump) return Course::PositionJump;
    if (entry.effectType == effect::kPatternBreak) return Course::PatternBreak;
    if (entry.effectType == effect::kExtended) {
        const std::uint8_t command = effect::commandOf(entry.effectParameter);
        if (command == effect::kPatternLoop) return Course::PatternLoop;
        if (command == effect::kPatternDelay) return Course::PatternDelay;
    }
    return std::nullopt;
}

// E6x and EEx lose their command digit, so E63 gives 3; Bxx and Dxx keep the whole byte.
std::uint8_t courseParameter(Course course, std::uint8_t parameter) {
    const bool extended = course == Course::PatternLoop || course == Course::PatternDelay;
    return extended ? effect::valueOf(parameter) : parameter;
}

// Runs of two speeds alternating on consecutive rows.
std::vector<Swing> swingsOf(const std::vector<RowSpeed>& speeds) {
    std::vector<Swing> swings;
    const auto steps = [&](std::size_t k) {  // row k follows row k - 1 at another speed
        return speeds[k].row == speeds[k - 1].row + 1 && speeds[k].speed != speeds[k - 1].speed;
    };
    // Rows 0 to 3 with speeds 6, 3, 6, 3 stay one run until k reaches 4, which gives {0, 4, 6, 3}.
    // The loop goes one past the end to close the last run, so the size check must come before
    // steps(k) indexes speeds.
    std::size_t start = 0;
    for (std::size_t k = 1; k <= speeds.size(); ++k) {
        const bool goesOn = k < speeds.size() && steps(k) && (k - start < 2 || speeds[k].speed == speeds[k - 2].speed);
        if (goesOn) continue;
        if (k - start >= kSwingRows)
            swings.push_back({speeds[start].row, static_cast<std::uint32_t>(k - start), speeds[start].speed,
                              speeds[start + 1].speed});
        // The row that ends a run can begin another with the row before it. In 6, 3, 6, 3, 5 the
        // run breaks at the 5, and the next one starts at the last 3.
        start = k < speeds.size() && steps(k) ? k - 1 : k;
    }
    return swings;
}

}  // namespace

// Empties the vectors that grow with the channels. The fixed arrays need nothing here: endPattern
// zeroes tallies_ and effectCounts_, and takePattern refills the per-kind row trackers.
void EntryScan::beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) {
    scan_ = ModuleScan{};
    scan_.header = header;
    scan_.orders.assign(orders.begin(), orders.end());
    scan_.patterns.reserve(header.patternCount);
    // A module may declare 65535 channels and store a few bytes.
    row_.clear();
    instruments_.clear();
    named_.clear();
    waiting_.clear();
    channelCounts_.clear();
    channelCounted_.clear();
    countedChannels_.clear();
}

// Counts one difference for the module, the pattern and the channel, then either keeps the mark or
// folds it into an earlier one. The channel must already have been read by readRow, which sizes
// the vectors indexed here.
void EntryScan::mark(Reading& reading, const Mark& at, Difference kind) {
    Mark marked = at;
    marked.kind = kind;
    const auto k = static_cast<std::size_t>(kind);
    DifferenceTally& tally = scan_.differences[k];
    ++tally.count;
    if (tally.first.size() < kPlacesShown) tally.first.push_back({reading.index, marked.row, marked.channel});
    KindTally& pattern = tallies_[k];
    ++pattern.count;
    // Marks arrive in row order, so comparing with the last row is enough to count each row once
    // per kind.
    if (lastRowWith_[k] != marked.row) {
        ++pattern.rowsWith;
        lastRowWith_[k] = marked.row;
    }
    if (channelCounted_[marked.channel] == 0) {
        channelCounted_[marked.channel] = 1;
        countedChannels_.push_back(marked.channel);
    }
    ++channelCounts_[marked.channel][k];
    std::vector<Mark>& marks = reading.pattern.marks;
    std::uint32_t kept = kNoRow;
    // Once kMarksKept marks of a kind are kept, only the first on each new row is added. If the
    // 64th lies on row 10, another on row 10 raises its alike count, while one on row 11 is kept.
    // The else branch can rely on lastKept_, since a mark of this kind was kept on this same row.
    if (kept_[k] < kMarksKept || lastKeptRow_[k] != marked.row) {
        kept = static_cast<std::uint32_t>(marks.size());
        ++kept_[k];
        lastKeptRow_[k] = marked.row;
        lastKept_[k] = kept;
        marks.push_back(marked);
    } else {
        ++marks[lastKept_[k]].alike;
    }
    // A folded mark waits too, with kept at kNoRow: its rows still count in rowsSounding, but no
    // kept mark receives them.
    if (groupOf(kind) == KindGroup::Notes) waiting_[marked.channel].push_back({kind, marked.row, kept});
}

// A note or key off on a channel ends the time its waiting marks sound.
void EntryScan::strike(PatternScan& pattern, std::uint32_t channel, std::uint32_t row) {
    for (const Waiting& waiting : waiting_[channel]) {
        // A mark on row 4 ended by a note on row 12 sounded for 8 rows.
        const std::uint32_t rows = row - waiting.row;
        tallies_[static_cast<std::size_t>(waiting.kind)].rowsSounding += rows;
        if (waiting.kept != kNoRow) pattern.marks[waiting.kept].rows = static_cast<std::uint16_t>(rows);
    }
    waiting_[channel].clear();
}

void EntryScan::countEffect(const PatternEntry& entry) {
    // The qualification is needed because this method's own name hides the free function.
    report::countEffect(scan_.effects, entry.effectType, entry.effectParameter);
    ++effectCounts_[effectIndex(entry.effectType, entry.effectParameter)];
}

// Reads a row's entries into row_, as many as its data hold, and keeps the
// channel of its drum.
EntryScan::RowRead EntryScan::readRow(EntryReader& entries, std::uint32_t row, PatternScan& pattern) {
    // The row's drum is the last channel's; earlier different drums are
    // lost. Where the data end inside the row, its other entries are empty:
    // a module may declare thousands of channels and store a byte.
    std::uint8_t rowDrum = 0;
    std::uint32_t drumChannel = 0;
    std::uint32_t entriesRead = 0;
    for (; entriesRead < scan_.header.channelCount && !entries.ended(); ++entriesRead) {
        // The per-channel vectors grow together, one slot at a time, so they share one length and
        // any channel read so far is a valid index in each.
        if (entriesRead == row_.size()) {
            row_.emplace_back();
            instruments_.push_back(0);
            waiting_.emplace_back();
            channelCounts_.emplace_back();
            channelCounted_.push_back(0);
        }
        row_[entriesRead] = entries.next();
        if (drumOf(row_[entriesRead]) != 0) drumChannel = entriesRead;
        rowDrum = drumAfter(row_[entriesRead], rowDrum);
    }
    if (rowDrum != 0) pattern.drums.push_back({row, drumChannel});
    // After a short row, the slots of row_ past this count still hold an earlier row's entries, so
    // callers must stop at it.
    return {entriesRead, rowDrum};
}

// The tone channels a note of a later channel could move to in the row
// being read: their entries, read before it, are empty and no tone sounds
// there.
std::uint8_t EntryScan::freeToneChannels(const Reading& reading) const {
    std::uint8_t free = 0;
    // Called for channels past the tone channels, so by then scanEntry has already brought the
    // tone channels' state up to this row. The result has one bit per free channel.
    for (std::uint32_t channel = 0; channel < kToneChannels; ++channel)
        if (isEmpty(row_[channel]) && reading.tones[channel] == 0) free |= kToneChannelFree << channel;
    return free;
}

// The kinds of an entry's note, if it differs.
void EntryScan::markNote(Reading& reading, const Mark& at, const PatternEntry& entry, std::uint8_t rowDrum) {
    // Works from the channel's instrument, tone and last strike as they stood before this entry,
    // so scanEntry must call it before updating them.
    const std::uint32_t channel = at.channel;
    const bool toneChannel = isToneChannel(channel);
    if (isKeyOff(entry.note)) {
        if (!toneChannel) mark(reading, at, Difference::KeyOffOnDrumChannels);
        return;
    }
    if (!isNote(entry.note)) return;
    if (entry.instrument == 0) {
        Mark withLast = at;
        // Stays 0 when the channel has named no instrument yet in this pattern.
        withLast.instrument = instruments_[channel];
        mark(reading, withLast, Difference::NoInstrument);
    } else if (isToneInstrument(entry.instrument)) {
        if (!toneChannel) {
            Mark moved = at;
            moved.room = freeToneChannels(reading);
            mark(reading, moved, Difference::ToneOnDrumChannels);
        } else if (!isInToneRange(entry.note)) {
            mark(reading, at, Difference::NoteOutOfRange);
        } else if (reading.tones[channel] != 0 && toneOfNote(entry.note) == reading.tones[channel]) {
            Mark repeated = at;
            const auto& struck = reading.struck[channel];
            // A note on row 7 gets this flag when the channel's last strike was on row 6. Here
            // room carries a flag, not the free channels it holds for ToneOnDrumChannels.
            if (struck && *struck + 1 == at.row) repeated.room = kStruckOnTheRowBefore;
            mark(reading, repeated, Difference::RepeatedNote);
        }
    } else if (isDrumInstrument(entry.instrument)) {
        const std::uint8_t drum = drumOfKey(entry.note);
        if (drum == 0) {
            mark(reading, at, Difference::OffDrumKeys);
        } else {
            // rowDrum comes from the whole row, so an entry can be marked because of a later
            // channel's drum. This mark and the next are independent, and one entry can receive
            // both.
            if (drum != rowDrum) mark(reading, at, Difference::DrumReplaced);
            if (toneChannel && reading.tones[channel] != 0) mark(reading, at, Difference::DrumOnToneChannel);
        }
    } else {
        mark(reading, at, Difference::OtherInstrument);
    }
}

// The volume column and the effect column: speed and BPM are kept for the
// row, the song-course effects for the walk, and the rest counted.
void EntryScan::scanEffects(Reading& reading, const Mark& at, const PatternEntry& entry, RowTempo& tempo) {
    if (effect::isIgnoredVolume(entry.volume))
        ++reading.pattern.ignoredVolumes;
    else if (entry.volume != 0)
        mark(reading, at, Difference::VolumeColumn);
    // Both branches overwrite the row's earlier value, so the last channel wins. A speed effect is
    // only noted here; takeRowSpeed marks it once the row is complete.
    if (isBpmEffect(entry)) {
        mark(reading, at, Difference::BpmEffect);
        tempo.bpm = RowBpm{at.row, at.channel, entry.effectParameter};
    } else if (isSpeedEffect(entry)) {
        tempo.speed = RowSpeed{at.row, at.channel, entry.effectParameter};
        tempo.speedAt = at;
    } else if (const auto course = courseOf(entry)) {
        std::vector<CourseEntry>& entries = reading.pattern.course;
        const CourseEntry taken{at.row, at.channel, *course, courseParameter(*course, entry.effectParameter)};
        // FT2 takes a row's last pattern delay: it alone is kept.
        if (*course == Course::PatternDelay && tempo.delay) {
            entries[*tempo.delay] = taken;
        } else {
            // The size before the push is the index the new entry gets. An index stays valid when
            // the vector reallocates, which a pointer would not.
            if (*course == Course::PatternDelay) tempo.delay = entries.size();
            entries.push_back(taken);
        }
    } else if (entry.effectType != 0 || entry.effectParameter != 0) {
        // Type 0 with a nonzero parameter gets here as well, since that is an arpeggio rather than
        // an empty effect column.
        mark(reading, at, Difference::OtherEffect);
        countEffect(entry);
    }
}

void EntryScan::scanEntry(Reading& reading, const Mark& at, const PatternEntry& entry, std::uint8_t rowDrum,
                          RowTempo& tempo) {
    const std::uint32_t channel = at.channel;
    const bool strikes = isNote(entry.note) || isKeyOff(entry.note);
    // Must come before markNote; otherwise a mark made by this very note would be ended at once
    // with 0 rows.
    if (strikes) strike(reading.pattern, channel, at.row);
    markNote(reading, at, entry, rowDrum);
    if (isToneChannel(channel)) {
        reading.tones[channel] = toneAfter(entry, reading.tones[channel]).tone;
        if (strikes) {
            // firstStrike starts at the row count, so the minimum settles on the first strike and
            // stays at the row count where there is none.
            reading.pattern.firstStrike[channel] = std::min(reading.pattern.firstStrike[channel], at.row);
            reading.struck[channel] = at.row;
        }
    }
    if (entry.instrument != 0) {
        // An instrument of 0 means none named yet, which puts each channel in named_ once.
        if (instruments_[channel] == 0) named_.push_back(channel);
        instruments_[channel] = entry.instrument;
    }
    scanEffects(reading, at, entry, tempo);
}

void EntryScan::takeRowSpeed(Reading& reading, std::uint32_t row, RowTempo& tempo) {
    PatternScan& pattern = reading.pattern;
    if (tempo.speed) {
        // F00 stops a tracker; any other speed after row 0 that differs from
        // the pattern's speed before it is one the player does not follow.
        const bool changes = pattern.speeds.empty() || pattern.speeds.back().speed != tempo.speed->speed;
        // With speed 6 on rows 0 and 8 and speed 3 on row 16, only row 16 is marked. F00 is marked
        // even on row 0.
        if (tempo.speed->speed == 0)
            mark(reading, tempo.speedAt, Difference::StopEffect);
        else if (row > 0 && changes)
            mark(reading, tempo.speedAt, Difference::SpeedInPattern);
        // Unchanged speeds are stored too, because swingsOf needs every row that carries a speed
        // effect.
        pattern.speeds.push_back(*tempo.speed);
        pattern.lastSpeed = tempo.speed->speed;
        if (row == 0)
            pattern.firstRowSpeed = tempo.speed->speed;
        else
            pattern.speedAfterFirstRow = true;
    }
    if (tempo.bpm) pattern.bpms.push_back(*tempo.bpm);
}

void EntryScan::endPattern(PatternScan& pattern) {
    // Ends the marks still waiting at the pattern's end. This has to precede the copying of the
    // tallies, as strike adds to their rowsSounding.
    for (std::uint32_t channel = 0; channel < waiting_.size(); ++channel) strike(pattern, channel, pattern.rowCount);
    for (std::size_t k = 0; k < kDifferenceKinds; ++k) {
        if (tallies_[k].count == 0) continue;
        tallies_[k].kind = static_cast<Difference>(k);
        pattern.tallies.push_back(tallies_[k]);
        tallies_[k] = KindTally{};
    }
    // Channels were listed in the order of their first mark; sorting gives byChannel its order
    // within each kind.
    std::sort(countedChannels_.begin(), countedChannels_.end());
    for (std::size_t k = 0; k < kDifferenceKinds; ++k)
        for (const std::uint32_t channel : countedChannels_)
            if (channelCounts_[channel][k] != 0)
                pattern.byChannel.push_back({static_cast<Difference>(k), channel, channelCounts_[channel][k]});
    // Only channels with marks are reset, which keeps the cost down for modules with many
    // channels.
    for (const std::uint32_t channel : countedChannels_) {
        channelCounts_[channel].fill(0);
        channelCounted_[channel] = 0;
    }
    countedChannels_.clear();
    for (std::size_t effect = 0; effect < effectCounts_.size(); ++effect) {
        if (effectCounts_[effect] == 0) continue;
        pattern.effects.push_back({static_cast<std::uint8_t>(effect), effectCounts_[effect]});
        effectCounts_[effect] = 0;
    }
    pattern.swings = swingsOf(pattern.speeds);
    std::sort(named_.begin(), named_.end());
    for (const std::uint32_t channel : named_) {
        pattern.lastInstruments.push_back({channel, instruments_[channel]});
        instruments_[channel] = 0;
    }
    named_.clear();
}

void EntryScan::takePattern(std::uint32_t index, const StoredPattern& stored) {
    // The summary is appended, so patterns are by stored index only if the calls come in that
    // order. The reference holds because nothing else is appended during the call.
    Reading reading{scan_.patterns.emplace_back(), index, {}, {}};
    reading.pattern.rowCount = stored.rowCount;
    reading.pattern.firstStrike.fill(stored.rowCount);
    lastRowWith_.fill(kNoRow);
    kept_.fill(0);
    lastKeptRow_.fill(kNoRow);
    EntryReader entries(stored.data);
    // Once the data are used up, every row left is empty and says nothing.
    for (std::uint32_t row = 0; row < stored.rowCount && !entries.ended(); ++row) {
        // The row is read whole before any entry is scanned, because markNote compares each drum
        // with the one the row ends up with.
        const RowRead read = readRow(entries, row, reading.pattern);
        RowTempo tempo;
        for (std::uint32_t channel = 0; channel < read.entries; ++channel) {
            const PatternEntry& entry = row_[channel];
            if (isEmpty(entry)) continue;
            // The kind is a placeholder that mark replaces.
            const Mark at{row,
                          channel,
                          Difference::OtherEffect,
                          entry.note,
                          entry.instrument,
                          entry.effectType,
                          entry.effectParameter,
                          entry.volume};
            scanEntry(reading, at, entry, read.drum, tempo);
        }
        takeRowSpeed(reading, row, tempo);
    }
    endPattern(reading.pattern);
}

}  // namespace modbake::report
