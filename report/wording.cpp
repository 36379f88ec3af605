/*
 * Turns the facts gathered about a song into the English a report shows: places, details, titles,
 * advice, verdict, lengths and warnings. Nothing here keeps state: the functions read their
 * arguments and return new strings, so they may be called in any order. Small formatters for
 * numbers, counts, channels and notes feed the texts for one place, and those feed the longer
 * sentences. The tracker's side comes from the walk's results and the player's side from the
 * stored patterns' blocks, and many sentences set one against the other. An empty string means
 * there is nothing to say.
 */
#include "report/wording.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iomanip>
#include <sstream>

#include "song/assembled_size.h"
#include "song/convert.h"
#include "song/numbers.h"
#include "song/player.h"
#include "xm/effects.h"
#include "xm/layout.h"

namespace modbake::report {
namespace {

// A version word holds the major number in its high byte and the minor in its low byte.
constexpr unsigned kVersionMajorShift = 8;
constexpr unsigned kByteMask = 0xFF;
constexpr std::uint64_t kDecimalAlike = 10;  // below this, hexadecimal and decimal agree
constexpr int kSecondsDecimals = 2;
// The largest tempo byte pasmo takes, keeping its low byte: a word.
constexpr std::uint32_t kLargestWordByte = 0xFFFF;

// What a fix can use at a mark (see Mark::room).
bool freeAt(const Mark& mark, std::uint32_t channel) { return (mark.room & (kToneChannelFree << channel)) != 0; }
// This flag shares the `room` mask with the bits for the free tone channels, so both helpers test
// single bits and the whole value is not to be compared.
bool struckOnTheRowBefore(const Mark& mark) { return (mark.room & kStruckOnTheRowBefore) != 0; }

// A group counts all its warnings but may hold the places of the first ones alone. With 12 counted
// and 8 held, the list ends in an ellipsis; with 8 and 8 it ends plainly.
std::string more(const WarningGroup& group) { return group.count > group.first.size() ? ", …" : ""; }

// Sets the tracker's speed at a position beside the player's, and where the player's is carried
// over, names the stored pattern it came from. A position past the speeds gives an empty text,
// which also keeps the index in range.
std::string speedOfPosition(const Facts& facts, std::uint32_t position) {
    if (position >= facts.speeds.size()) return {};
    const PositionSpeed& speed = facts.speeds[position];
    std::string text = "the tracker plays Speed " + std::to_string(speed.trackerSpeed) + " there, the player Speed " +
                       playerSpeedText(speed.playerSpeed);
    const BlockFacts* block = facts.blockOf(speed.pattern);
    // `speedFrom` is set where the pattern takes its speed from another. That other pattern is
    // looked up apart, and its block may be missing, hence the second null test before asking
    // whether it is played.
    if (block != nullptr && block->speedFrom) {
        const BlockFacts* from = facts.blockOf(*block->speedFrom);
        text += ", left by pattern " + trackerHex(*block->speedFrom) + ", stored before it";
        if (from != nullptr && !from->played) text += " and never played";
    }
    return text;
}

// Finds the walk's event for a spot by position, row and channel. A spot without a position
// matches nothing. The walk records an event at the first position where it meets a pattern's row,
// so a later position that plays the same pattern finds none, and the caller must handle null. The
// pointer leads into `facts` and lives no longer than its events.
const CourseEvent* courseAt(const Facts& facts, const Spot& spot) {
    const auto& events = facts.tracker.events;
    const auto found = std::find_if(events.begin(), events.end(), [&](const CourseEvent& event) {
        return spot.position && event.position == *spot.position && event.row == spot.mark.row &&
               event.channel == spot.mark.channel;
    });
    return found != facts.tracker.events.end() ? &*found : nullptr;
}

// The kinds of note that the player plays nothing of, as many as there are
// (at most three), the most frequent first: why a song plays nothing.
std::string notesInstead(const Facts& facts) {
    constexpr std::size_t kKindsSaid = 3;
    std::string said;
    std::size_t count = 0;
    // Nothing is sorted here: the kinds are said in the order `facts.kinds` holds them, so the
    // order of the sentence rests on that list.
    for (const KindFacts& kind : facts.kinds) {
        switch (kind.kind) {
            case Difference::ToneOnDrumChannels:
            case Difference::OtherInstrument:
            case Difference::OffDrumKeys:
            case Difference::NoteOutOfRange:
            case Difference::NoInstrument:
                // The count is compared before it is raised: the first three kinds see 0, 1 and 2
                // and are added, and a fourth sees 3 and ends the list. Kinds outside these cases
                // do not use up a place.
                if (count++ == kKindsSaid) return said;
                said += (said.empty() ? "" : ", ") + kindTitle(kind.kind, kind.count);
                break;
            default:
                break;
        }
    }
    return said;
}

// A stream is used since std::to_string would write six decimals: 75.5 seconds reads 75.50 here,
// not 75.500000.
std::string secondsText(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(kSecondsDecimals) << seconds;
    return text.str();
}

}  // namespace

// The lambda takes an unsigned char because std::toupper is undefined for a negative char.
std::string trackerHex(std::uint64_t value) {
    std::string text = hex(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// True only as long as the report writes positions, patterns and rows through trackerHex and
// channels through channelName; a change to either needs this sentence changed too.
std::string numbersNote() {
    return "Positions, patterns and rows are in hexadecimal, as FT2 and MilkyTracker show them (row 10 is the 17th "
           "row, 16 from 0); channels count from 1.";
}

// Zero takes the plural: 0 rows, 1 row, 2 rows.
std::string countOf(std::uint64_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// Channels are stored from 0 and said from 1, so stored channel 0 is channel 1. Callers pass the
// stored number and must not add one themselves.
std::string channelName(std::uint32_t channel) { return "channel " + std::to_string(channel + 1); }

// Adds the decimal where the two notations part: 9 stays as it is, 16 reads 10 (16). The values 10
// to 15 get it as well, since they are written as letters.
std::string hexAndDecimal(std::uint64_t value) {
    const std::string digits = trackerHex(value);
    return value < kDecimalAlike ? digits : digits + " (" + std::to_string(value) + ")";
}

// Names a place from the widest part to the narrowest: position, pattern, row, channel. The
// position is left out where the spot has none, as for a mark described under its pattern rather
// than in the order list.
std::string spotPlace(const Spot& spot) {
    std::string place;
    if (spot.position) place = "position " + trackerHex(*spot.position) + " ";
    // A kind of a whole pattern has no row.
    if (spot.mark.kind == Difference::PositionNotReached || spot.mark.kind == Difference::SpeedZero)
        return place + "pattern " + trackerHex(spot.pattern);
    place += "pattern " + trackerHex(spot.pattern) + " row " + trackerHex(spot.mark.row);
    // A pattern's speed is the whole row's, of no one channel.
    if (spot.mark.kind != Difference::SpeedFromStoredOrder) place += " " + channelName(spot.mark.channel);
    return place;
}

// Says what happens at one spot, with a case for each kind. What the fields of the mark mean
// depends on its kind: `instrument`, for one, is the note's own for OtherInstrument but the one a
// tracker would use for NoInstrument. A case must read no field that its kind does not fill.
std::string spotDetail(const Spot& spot, const Facts& facts) {
    const Mark& mark = spot.mark;
    // Worked out before the kind is known, which does no harm for kinds without a note: noteName
    // gives dashes for a byte that is neither a note nor a key off, and those cases do not use it.
    std::string note = noteName(mark.note);
    switch (mark.kind) {
        case Difference::ToneOnDrumChannels:
            // The bits are asked for by stored channel, 0 and 1, which the text calls channels 1
            // and 2. Both free comes first, so that the next test can take either one as the only
            // one.
            if (freeAt(mark, 0) && freeAt(mark, 1)) return note + ": channels 1 and 2 are free here";
            if (freeAt(mark, 0) || freeAt(mark, 1))
                return note + ": " + channelName(freeAt(mark, 0) ? 0 : 1) + " is free here";
            return note + ": no tone channel is free here";
        case Difference::OffDrumKeys:
        case Difference::KeyOffOnDrumChannels:
            return note;
        case Difference::OtherInstrument:
            // A tone can go on only where the channel plays tones, so the longer explanation is
            // kept for those channels.
            if (isToneChannel(mark.channel))
                return note + " with instrument " + std::to_string(mark.instrument) +
                       ": the player plays no note, and the tone before it goes on";
            return note + " with instrument " + std::to_string(mark.instrument);
        case Difference::DrumReplaced:
            return note + ", drum " + std::to_string(drumOfKey(mark.note)) + ", replaced by the later channel's";
        case Difference::NoteOutOfRange:
            // Only the upper end is tested and the rest is called too low. This kind must
            // therefore hold no note within the range, or it would be worded as below the lowest
            // tone.
            if (mark.note > noteOfTone(kToneCount))
                return note + " is above " + toneName(kToneCount) + ", the highest tone";
            return note + " is below " + toneName(1) + ", the lowest tone";
        case Difference::VolumeColumn:
            return "volume column " + trackerHex(mark.volume) + ", " + volumeName(mark.volume);
        case Difference::OtherEffect:
            return effectText(mark.effectType, mark.effectParameter) + ", " +
                   effectName(mark.effectType, mark.effectParameter);
        case Difference::BpmEffect:
            return effectText(mark.effectType, mark.effectParameter) + ", BPM " + std::to_string(mark.effectParameter);
        case Difference::NoInstrument:
            // Instrument 0 here means that no earlier note on the channel named one either, so a
            // tracker is silent too. Another number is the instrument a tracker carries on with,
            // and there the two differ.
            if (mark.instrument == 0) return note + ": no instrument yet on the channel, silent in a tracker too";
            return note + ": a tracker plays it with instrument " + std::to_string(mark.instrument);
        case Difference::RepeatedNote:
            return note + (struckOnTheRowBefore(mark) ? " again on the next row" : " again") + ": heard as " + note +
                   " held";
        case Difference::DrumOnToneChannel:
            return note + ", drum " + std::to_string(drumOfKey(mark.note)) + ": the tone there goes on";
        case Difference::SpeedInPattern: {
            // A pattern without a block and one whose speed does not fit both pass an empty
            // optional on, and both read as out of range.
            const BlockFacts* block = facts.blockOf(spot.pattern);
            return effectText(mark.effectType, mark.effectParameter) + ", Speed " +
                   std::to_string(mark.effectParameter) + "; the player plays the whole pattern at Speed " +
                   playerSpeedText(block != nullptr ? block->playerSpeed : std::nullopt);
        }
        case Difference::StopEffect:
            return "F00: FT2 stops the song here; when it is the pattern's last speed effect, the player plays this "
                   "pattern, and those stored after it up to the next speed effect, at Speed 0 (tempo byte 01)";
        case Difference::ToneCutAtPatternStart:
            // The restart position can be entered from the song's end or from the position before
            // it. With a restart at 0 there is no position before, so the tone must come from the
            // last position. With a restart at 4, position 3 goes on to 4 as well, and the plain
            // wording below is used. Testing for 0 first also keeps the subtraction from wrapping
            // around.
            if (spot.position && *spot.position == facts.loopPosition &&
                (*spot.position == 0 || facts.positionAfter(*spot.position - 1) != *spot.position))
                return note +
                       " from the song's last position is cut when the song comes back to its restart: this "
                       "row has no note";
            return note + " from the pattern before is cut: this row has no note";
        case Difference::SpeedFromStoredOrder:
            // This text compares the speeds of one position, so a spot without a position has
            // none. markDetail words this kind itself and does not come here.
            return spot.position ? speedOfPosition(facts, *spot.position) : std::string();
        case Difference::SongCourse:
        case Difference::PatternDelay:
            // The full meaning needs the event of the walk. There is none where the walk met this
            // row first at another position, or where a jump landed on the row that would have
            // come next anyway; the effect is then written bare.
            if (const CourseEvent* event = courseAt(facts, spot)) return courseMeaning(*event, facts);
            return effectText(mark.effectType, mark.effectParameter);
        case Difference::PositionNotReached: {
            // A missing block is said as 0 rows rather than dereferenced.
            const BlockFacts* block = facts.blockOf(spot.pattern);
            return "the tracker never plays it; the player plays its " +
                   countOf(block != nullptr ? block->rowCount : 0, "row", "rows");
        }
        // The tempo byte is the speed plus one, so Speed 0 is byte 01. The text then adds, where
        // they are known, the stored pattern that left this speed and the speed the tracker has
        // there.
        case Difference::SpeedZero: {
            const BlockFacts* block = facts.blockOf(spot.pattern);
            std::string text = "the player plays its " +
                               countOf(block != nullptr ? block->rowCount : 0, "row", "rows") +
                               " at Speed 0 (tempo byte 01), which count no ticks";
            if (block != nullptr && block->speedFrom) {
                const BlockFacts* from = facts.blockOf(*block->speedFrom);
                text += ", left by pattern " + trackerHex(*block->speedFrom) + ", stored before it";
                if (from != nullptr && !from->played) text += " and never played";
            }
            // Both tests are needed: the spot may name no position, and the position may lie past
            // the speeds that were worked out.
            if (spot.position && *spot.position < facts.speeds.size())
                text += "; the tracker starts it at Speed " + std::to_string(facts.speeds[*spot.position].trackerSpeed);
            return text;
        }
    }
    return {};
}

// Describes a mark within its pattern, apart from any position. It hands spotDetail a spot without
// one, so a jump, break, loop or delay comes out as its bare effect, because courseAt needs a
// position.
std::string markDetail(const Mark& mark, const BlockFacts& block, const Facts& facts) {
    // Has to be caught here: spotDetail would return an empty text for this kind without a
    // position.
    if (mark.kind == Difference::SpeedFromStoredOrder)
        return "the player plays the pattern at Speed " + playerSpeedText(block.playerSpeed) +
               ", left by the pattern stored before it; a tracker plays on at the Speed of the one played before";
    return spotDetail(Spot{block.index, std::nullopt, mark}, facts);
}

// Every title starts with the count and one space, and the words after it agree with the count in
// number. kindName relies on that shape, so a new title must start with `of` too.
std::string kindTitle(Difference kind, std::uint64_t count) {
    const auto of = [&](const char* singular, const char* plural) { return countOf(count, singular, plural); };
    switch (kind) {
        case Difference::ToneOnDrumChannels:
            return of("instrument 1 note", "instrument 1 notes") + " on channels 3 and up, which play no tones";
        case Difference::OtherInstrument:
            return of("note", "notes") + " of instruments other than 1 and 2";
        case Difference::OffDrumKeys:
            return of("instrument 2 note", "instrument 2 notes") + " off the seven drum keys";
        case Difference::DrumReplaced:
            return of("drum", "drums") + " replaced by a later channel's drum in the same row";
        case Difference::NoteOutOfRange:
            return of("instrument 1 note", "instrument 1 notes") + " out of the player's range, B-1 to A-5";
        case Difference::KeyOffOnDrumChannels:
            return of("key off", "key offs") + " on channels 3 and up";
        case Difference::VolumeColumn:
            return of("volume column entry", "volume column entries");
        case Difference::OtherEffect:
            return of("effect", "effects") + " the player does not play";
        case Difference::BpmEffect:
            return of("BPM effect", "BPM effects") + " (F20 and above): the player has no BPM";
        case Difference::NoInstrument:
            return of("note", "notes") + " without an instrument";
        case Difference::RepeatedNote:
            return of("repeated note", "repeated notes") + ", heard as one held tone";
        case Difference::DrumOnToneChannel:
            // The verb has to agree as well: 1 drum leaves the tone sounding, 2 drums leave it.
            return of("drum", "drums") + " on channel 1 or 2 that " + (count == 1 ? "leaves" : "leave") +
                   " the tone there sounding";
        case Difference::SpeedInPattern:
            return of("speed change", "speed changes") + " after a pattern's first row";
        case Difference::StopEffect:
            return of("F00", "F00s") + ", where FT2 stops the song";
        case Difference::ToneCutAtPatternStart:
            return of("tone", "tones") + " cut at the start of the next pattern";
        case Difference::SpeedFromStoredOrder:
            return of("position", "positions") + " whose speed the player takes from the pattern stored before";
        case Difference::SongCourse:
            return of("jump, break or loop", "jumps, breaks and loops") +
                   " that the tracker follows and the player does not";
        case Difference::PatternDelay:
            return of("pattern delay (EEx)", "pattern delays (EEx)") +
                   " that the tracker plays and the player does not";
        case Difference::PositionNotReached:
            return of("position", "positions") + " that the player plays and the tracker never reaches";
        case Difference::SpeedZero:
            return of("pattern", "patterns") + " that the player plays at Speed 0 (tempo byte 01)";
    }
    return {};
}

// Takes the plural title and cuts it after its first space, which ends the number: "2 notes
// without an instrument" becomes "notes without an instrument". The count passed in does not show,
// but must not be 1, or the singular would come out.
std::string kindName(Difference kind) {
    constexpr std::uint64_t kMany = 2;
    const std::string title = kindTitle(kind, kMany);
    return title.substr(title.find(' ') + 1);
}

// The advice that holds for a kind whatever the song. The overload that also takes the facts
// replaces it for three kinds, where the right advice depends on what was found.
std::string fixLine(Difference kind) {
    switch (kind) {
        case Difference::ToneOnDrumChannels:
            return "Move the note to channel 1 or 2, or play it as a drum with instrument 2.";
        case Difference::OtherInstrument:
            return "Use instrument 1 for a tone on channel 1 or 2, or instrument 2 on a drum key for a drum.";
        case Difference::OffDrumKeys:
            return "Use instrument 2 on a white key of octave 4 (C-4 D-4 E-4 F-4 G-4 A-4 B-4).";
        case Difference::DrumReplaced:
            return "Keep one drum a row: move the other drum to a row of its own.";
        case Difference::NoteOutOfRange:
            return "Move the note into B-1 to A-5, an octave up or down.";
        case Difference::KeyOffOnDrumChannels:
            return "Remove the key off: only channels 1 and 2 hold tones.";
        case Difference::VolumeColumn:
            return "Clear the volume column: the player plays every note at one volume.";
        case Difference::OtherEffect:
            return "Remove the effect: the player plays no effect but the speed.";
        case Difference::BpmEffect:
            return "Remove the BPM effect and set the pace with the speed (F01 to F1F) alone.";
        case Difference::NoInstrument:
            return "Write the instrument number beside the note.";
        case Difference::RepeatedNote:
            return "Put a key off between the repeated notes (it costs one silent row).";
        case Difference::DrumOnToneChannel:
            return "Move the drum to channel 3 or up, or put a key off where the tone should stop.";
        case Difference::SpeedInPattern:
            return "Split the pattern where the speed changes, and give each part its speed on row 00.";
        case Difference::StopEffect:
            return "Remove F00: end the song with the order list and its restart position instead.";
        case Difference::ToneCutAtPatternStart:
            return "Strike the note again in row 00 of the next pattern, or end it with a key off.";
        case Difference::SpeedFromStoredOrder:
            return "Give each pattern its own speed effect on row 00.";
        case Difference::SongCourse:
            return "Write the song out in the order list instead: remove the effect and repeat or drop the rows as "
                   "they should play.";
        case Difference::PatternDelay:
            return "Remove the EEx and follow the row with x empty rows, as long as the pattern stays within 256 rows "
                   "(else split it).";
        case Difference::PositionNotReached:
            return "Take the positions the tracker never reaches out of the order list, or the jump or break that "
                   "skips them.";
        case Difference::SpeedZero:
            return "Remove the F00 that leaves the pattern at Speed 0, or set a speed from F01 to F1F after it; where "
                   "the pattern takes Speed 0 from the pattern stored before, set its speed on row 00.";
    }
    return {};
}

// Names a volume column byte. XM sets a volume with 10 to 50, so the base is taken off and 50
// reads as set volume 40, the loudest. From 60 on the high digit picks the effect, and what lies
// outside both ranges is ignored.
std::string volumeName(std::uint8_t volume) {
    if (volume >= effect::kFirstSetVolume && volume <= effect::kLastSetVolume)
        return "set volume " + trackerHex(volume - effect::kFirstSetVolume);
    static constexpr std::array<const char*, 10> kEffects = {
        "volume slide down", "volume slide up", "fine volume slide down", "fine volume slide up", "set vibrato speed",
        "vibrato",           "set panning",     "panning slide left",     "panning slide right",  "tone portamento"};
    // The high digit counts from the first effect's: C3 gives 12 - 6 = 6, set panning. For a byte
    // below the first effect the difference turns negative and wraps to a huge index, so the test
    // below must come before the array is read.
    const std::size_t index = effect::commandOf(volume) - effect::commandOf(effect::kFirstVolumeEffect);
    return volume >= effect::kFirstVolumeEffect && index < kEffects.size() ? kEffects[index] : "ignored";
}

std::string ignoredVolumesText(const Facts& facts) {
    if (facts.ignoredVolumes == 0) return {};
    return countOf(facts.ignoredVolumes, "volume column entry", "volume column entries") +
           " of 01 to 0F or 51 to 5F, which FT2 ignores as the player does: no difference.";
}

std::string sizeWarningText(const Facts& facts) {
    constexpr std::uint64_t kAddressable = 65536;
    // Exactly 65536 bytes still fit, at addresses 0 to 65535, so the warning starts at 65537.
    if (facts.totalBytes <= kAddressable) return {};
    return "The song takes " + std::to_string(facts.totalBytes) +
           " bytes once assembled, more than the 65536 an 8-bit program can address: it cannot hold it, and pasmo "
           "may wrap it past 65536 without a word.";
}

namespace {

// A note moves to a tone channel only where its entry is empty and no tone
// sounds there: else it would cut or replace the tone that plays there.
std::string moveToToneChannelFix(const KindFacts& kind) {
    // `first` may hold only some of the places. That no channel is free can be said of all the
    // notes only when every one is held and looked at; with 20 counted and 8 held, the conditional
    // advice is given even if none of the 8 has room.
    const bool allShown = kind.count == kind.first.size();
    const bool anyFree = std::any_of(kind.first.begin(), kind.first.end(),
                                     [](const Spot& spot) { return freeAt(spot.mark, 0) || freeAt(spot.mark, 1); });
    if (allShown && !anyFree)
        return "No tone channel is free where these notes are (the entry there is taken or a tone sounds): play "
               "each as a drum instead, with instrument 2 on a white key of octave 4.";
    return "Move a note to channel 1 or 2 only where its place names that channel free (the entry empty, no tone "
           "sounding); where no tone channel is free, play it as a drum, with instrument 2 on a white key of "
           "octave 4.";
}

// Notes on consecutive rows have no row between them for a key off.
std::string repeatedNoteFix(const KindFacts& kind) {
    // std::count_if returns a signed number; the cast lets it be compared with the size below
    // without mixing signs.
    const auto consecutive = static_cast<std::size_t>(std::count_if(
        kind.first.begin(), kind.first.end(), [](const Spot& spot) { return struckOnTheRowBefore(spot.mark); }));
    const bool allShown = kind.count == kind.first.size();
    const std::string between = "Put a key off between the repeated notes (it costs one silent row)";
    const std::string later =
        "move the second note one row later, where that row is free, and put a key off "
        "in its place";
    // Three wordings: none on consecutive rows, all of them, or a mixture. Of 5 notes with 2 on
    // consecutive rows the last one is used, and it also serves when places are left out, since
    // those could be of either sort.
    if (allShown && consecutive == 0) return between + ".";
    if (allShown && consecutive == kind.first.size()) return "The notes are on consecutive rows: " + later + ".";
    return between + "; where they are on consecutive rows, " + later + ".";
}

// How a pattern with a swing keeps its length and its feel at one speed, and
// where that speed is also a whole average, how it keeps its length alone.
std::string spreadSwingFix(const BlockFacts& block, const Swing& swing) {
    // Read without a test: the caller must pass a block that has an even speed, as speedChangeFix
    // does.
    const EvenSpeed& even = *block.evenSpeed;
    const auto speed = [](std::uint32_t value) { return "Speed " + std::to_string(value); };
    // The division is whole, so the even speed must divide both speeds of the swing. A swing of 6
    // and 3 at an even speed of 3 reads Speed 6 over 2 rows, Speed 3 over 1 row: each row lasts as
    // many ticks as before.
    const auto over = [&](std::uint32_t value) {
        return speed(value) + " over " + countOf(value / even.speed, "row", "rows");
    };
    std::string text = "Pattern " + trackerHex(block.index) + "'s swing of " + speed(swing.firstSpeed) + " and " +
                       std::to_string(swing.secondSpeed) + ": set " + speed(even.speed) +
                       " on row 00 in place of its speed effects, and spread each row over its speed divided by " +
                       std::to_string(even.speed) + " (" + over(swing.firstSpeed) + ", " + over(swing.secondSpeed) +
                       ": the row, then empty rows), which keeps the length and the feel, in " +
                       countOf(even.rows, "row", "rows");
    // Spreading a row over several makes the pattern longer, and it may then hold more rows than a
    // pattern can.
    text += even.rows > kMaxRows
                ? ": more than the " + std::to_string(kMaxRows) + " a pattern holds, so split it first."
                : ".";
    // The pattern used to leave its last speed to the next one. Once it has a single speed, a next
    // pattern that sets none would take that instead. If a swing of 4 and 6 ended on 6 and is now
    // written at 2, the next pattern must be given 6.
    if (even.lastSpeed != even.speed)
        text += " Where the next pattern sets no speed on row 00, give it " + speed(even.lastSpeed) + " there.";
    // Offered only where the average is a whole number: 6 and 4 in equal numbers of rows make 5,
    // while 6 and 3 make 4.5, which no speed effect can set.
    if (even.average)
        text += " Or set " + speed(*even.average) +
                ", its average, on row 00 alone: that keeps the length, but the feel of the swing is lost.";
    return text;
}

// A split at a speed change starts a pattern, where the player strikes every
// tone anew: a note held across it is struck again there, else it is cut.
// A swing is spread instead, rather than split into patterns of a row.
std::string speedChangeFix(const Facts& facts) {
    // Limits how many swings are spelled out. Further ones are still counted, so that the closing
    // sentence can mention them.
    constexpr std::size_t kSwingsSaid = 3;
    bool split = false;
    std::vector<std::string> swings;
    std::size_t swingsFound = 0;
    for (const BlockFacts& block : facts.blocks) {
        // Patterns that are not played need no fix, so they bring neither a swing nor a split into
        // the advice.
        if (!block.played) continue;
        const auto swing = std::find_if(block.speedChanges.begin(), block.speedChanges.end(),
                                        [](const SpeedChange& change) { return change.swing.has_value(); });
        // A swing without an even speed cannot be spread and goes on to the test for a split. One
        // with it skips that test, so its pattern alone does not bring up the advice to split, and
        // only its first swing is described.
        if (swing != block.speedChanges.end() && block.evenSpeed) {
            if (++swingsFound <= kSwingsSaid) swings.push_back(spreadSwingFix(block, *swing->swing));
            continue;
        }
        // A change to Speed 0 alone does not ask for a split: that is F00, which is a kind of its
        // own with its own advice.
        split = split || std::any_of(block.speedChanges.begin(), block.speedChanges.end(),
                                     [](const SpeedChange& change) { return change.speed != 0; });
    }
    std::string text;
    // With no swing to describe, the advice to split is given even if no pattern asked for it, so
    // the text is never empty.
    if (split || swings.empty())
        text =
            "Split the pattern at each row where the speed changes into patterns that each set their speed on "
            "row 00, name them in turn in the order list where it stood, and strike the notes still sounding "
            "there again on the new pattern's row 00.";
    for (const std::string& swing : swings) text += (text.empty() ? "" : " ") + swing;
    if (swingsFound > kSwingsSaid) text += " The other swings likewise.";
    return text;
}

}  // namespace

// Chooses between advice fitted to this song and the general line. Two kinds are judged by their
// own places; the speed changes are judged by the song's blocks instead, since a swing is a matter
// of the whole pattern.
std::string fixLine(const KindFacts& kind, const Facts& facts) {
    switch (kind.kind) {
        case Difference::ToneOnDrumChannels:
            return moveToToneChannelFix(kind);
        case Difference::RepeatedNote:
            return repeatedNoteFix(kind);
        case Difference::SpeedInPattern:
            return speedChangeFix(facts);
        default:
            return fixLine(kind.kind);
    }
}

// The effect type is the index, so the order of the names is fixed by XM's numbering. A name left
// out would shift all after it and leave a null at the end, from which no string can be made.
std::string effectTypeName(std::uint8_t type) {
    static constexpr std::array<const char*, kEffectTypes> kNames = {
        "arpeggio",
        "portamento up",
        "portamento down",
        "tone portamento",
        "vibrato",
        "tone portamento and volume slide",
        "vibrato and volume slide",
        "tremolo",
        "set panning",
        "sample offset",
        "volume slide",
        "position jump",
        "set volume",
        "pattern break",
        "extended effect",
        "speed and BPM",
        "set global volume",
        "global volume slide",
        "effect I",
        "effect J",
        "key off",
        "set envelope position",
        "effect M",
        "effect N",
        "effect O",
        "panning slide",
        "effect Q",
        "multi retrigger",
        "effect S",
        "tremor",
        "effect U",
        "effect V",
        "effect W",
        "extra fine portamento",
        "effect Y",
        "effect Z",
    };
    // Module data can hold any byte here, so types past the table get a name of their own instead
    // of being looked up.
    return type < kNames.size() ? kNames[type] : "unknown effect";
}

// Takes the command as a single digit, as effectName splits it from the parameter.
std::string extendedEffectName(std::uint8_t command) {
    static constexpr std::array<const char*, kExtendedEffects> kNames = {
        "E0x (Amiga filter)",
        "fine portamento up",
        "fine portamento down",
        "glissando control",
        "vibrato control",
        "set finetune",
        "pattern loop",
        "tremolo control",
        "E8x",
        "retrigger note",
        "fine volume slide up",
        "fine volume slide down",
        "note cut",
        "note delay",
        "pattern delay",
        "EFx",
    };
    // There is no range check: the index relies on valueOf leaving one hexadecimal digit, 0 to 15,
    // for the sixteen names.
    return kNames[effect::valueOf(command)];
}

// Writes an effect as trackers show it: one character for the type, then the parameter. Types up
// to 9 are digits and later ones letters, so type 15 with parameter 32 is F20 and type 33 starts
// with X. Unknown types get a question mark, which keeps the type one character wide, as
// effectCounts needs.
std::string effectText(std::uint8_t effectType, std::uint8_t effectParameter) {
    std::string text;
    if (effectType < effect::kFirstLetterType)
        text = std::to_string(effectType);
    else if (effectType < kEffectTypes)
        text = static_cast<char>('A' + (effectType - effect::kFirstLetterType));
    else
        text = "?";
    return text + trackerHex(effectParameter);
}

// Type E covers sixteen effects, told apart by the high digit of the parameter: 63 has command 6,
// a pattern loop repeated 3 times.
std::string effectName(std::uint8_t effectType, std::uint8_t effectParameter) {
    if (effectType == effect::kExtended) return extendedEffectName(effect::commandOf(effectParameter));
    return effectTypeName(effectType);
}

// Says where the tracker goes at a jump, break, loop or delay, and what the player does there
// instead. What `toRow` holds depends on the effect: a target row for a jump or break, the first
// row repeated for a loop, a number of plays for a delay.
std::string courseMeaning(const CourseEvent& event, const Facts& facts) {
    const std::string effect = effectText(courseMark(event).effectType, courseMark(event).effectParameter);
    const std::string to = "position " + trackerHex(event.toPosition) + " row " + hexAndDecimal(event.toRow);
    const BlockFacts* block = facts.blockOf(event.pattern);
    // Rows count from 0, so a pattern of 64 rows ends at row 3F (63). The test for an empty
    // pattern keeps 0 - 1 from wrapping around.
    const std::string lastRow = block != nullptr && block->rowCount > 0 ? hexAndDecimal(block->rowCount - 1u) : "00";
    // The player does not act on the effect: it plays the pattern to its last row and takes the
    // next position of the order list.
    const std::uint32_t playerNext = facts.positionAfter(event.position);
    const std::string playerGoes =
        "; the player plays on to row " + lastRow + " and then position " + trackerHex(playerNext) + " row 00";
    // Set where a pattern loop on a later channel gave the break its row. Without this the target
    // row would not match the parameter shown in the same sentence.
    const std::string loopRowText = event.loopChannel ? ", the row that " + channelName(*event.loopChannel) +
                                                            "'s pattern loop in this row goes back to"
                                                      : std::string();
    switch (event.effect) {
        case Course::PositionJump: {
            // The stored parameter is tested, not the target: the walk has already put the restart
            // position in place of a target past the end, so `toPosition` no longer shows it.
            const bool pastTheEnd = event.parameter >= facts.orders.size();
            return effect + (pastTheEnd ? " jumps past the song's end, to the restart position: " : " jumps to ") + to +
                   loopRowText + playerGoes;
        }
        case Course::PatternBreak: {
            std::string text = effect + " breaks to " + to;
            // The walk goes on at row 0 where the pattern it enters is too short, and keeps the
            // row asked for. D32 into a pattern of 16 rows says that this pattern has no row 20
            // (32), since a break's parameter is read as decimal digits.
            if (event.missingRow)
                text += ", since pattern " +
                        trackerHex(event.toPosition < facts.orders.size() ? facts.orders[event.toPosition] : 0) +
                        " has no row " + hexAndDecimal(*event.missingRow);
            return text + loopRowText + playerGoes;
        }
        case Course::PatternLoop:
            // The parameter counts the repeats after the first play. E62 on row F, with the loop's
            // start on row 8, plays rows 8 to F two more times, three in all.
            return effect + " plays rows " + trackerHex(event.toRow) + " to " + trackerHex(event.row) + " " +
                   countOf(event.parameter, "more time", "more times") + "; the player plays them once";
        case Course::PatternDelay:
            // `toRow` is a count here, already one more than the parameter: EE3 plays the row 4
            // times.
            return effect + " plays the row " + std::to_string(event.toRow) + " times; the player plays it once";
    }
    return {};
}

// Gives the verdict as whole sentences, the verdict itself first and then, where there is one, a
// sentence that explains it.
std::vector<std::string> verdictSentences(const Facts& facts) {
    std::vector<std::string> sentences;
    switch (facts.verdict) {
        case Verdict::AsWritten:
            sentences.push_back("The player plays this song as written.");
            break;
        case Verdict::WithDifferences: {
            // Kinds that touch no row in one pass have a measure of 0 and are left out of this
            // number, though they are in the list.
            const auto heard =
                std::count_if(facts.kinds.begin(), facts.kinds.end(), [](const KindFacts& k) { return k.measure > 0; });
            // Needs at least one kind in the list, and the list sorted with the worst first:
            // front() of an empty vector is undefined.
            const KindFacts& worst = facts.kinds.front();  // heard: those that are come first
            sentences.push_back(
                "The player plays this song with differences of " +
                (heard == 1 ? std::string("one kind") : countOf(static_cast<std::uint64_t>(heard), "kind", "kinds")) +
                "; the worst to the ear: " + kindName(worst.kind) + ", " + measureText(worst) +
                " in one pass through the song.");
            if (!facts.positionsNotReached.empty())
                sentences.push_back("The tracker never reaches " +
                                    std::string(facts.positionsNotReached.size() == 1 ? "position " : "positions ") +
                                    positionRanges(facts.positionsNotReached) + ", which the player plays.");
            break;
        }
        case Verdict::PlaysNothing:
            sentences.push_back(
                "The player plays nothing of this song: in the patterns the order list plays there is no instrument 1 "
                "note from B-1 to A-5 on channels 1 and 2, and no instrument 2 note on a drum key on any channel.");
            // A song may have no such notes at all; the sentence is then left out rather than
            // ended after its colon.
            if (const std::string notes = notesInstead(facts); !notes.empty())
                sentences.push_back("What it has instead: " + notes + ".");
            break;
    }
    return sentences;
}

// Puts the length of the tracker's walk in words, followed by the reason it ended.
std::string trackerLengthText(const Facts& facts) {
    const TrackerSong& song = facts.tracker;
    std::string text = "In a tracker, as FT2 plays it: " + countOf(song.rows, "row", "rows") + ", " +
                       countOf(song.ticks, "tick", "ticks") + ", " + secondsText(song.seconds) + " seconds, ";
    // The walk ends in one of three ways: at F00, at its bound of rows, or back at a row it has
    // played. The last branch needs no test of its own once the other two are ruled out. The word
    // sixteen in the second repeats the walk's own factor and must change along with it.
    if (song.stoppedAt)
        text += "until F00 at " + spotPlace(*song.stoppedAt) + " stops the song.";
    else if (song.bounded)
        text += "when the report stopped following it after " + countOf(song.rowBound, "row", "rows") +
                " (sixteen for each row of the order list): its loops go on longer.";
    else
        text += "until it comes back to position " + trackerHex(song.backPosition) + " row " +
                trackerHex(song.backRow) + ", which it has played.";
    // Without this the seconds would seem not to follow from the ticks and the BPM the song starts
    // with.
    if (song.bpmChanged) text += " Its seconds include the BPM effects it plays.";
    return text;
}

// Gives the player's length, adds notes on patterns whose ticks are zero or not counted, and then
// compares the total with the tracker's ticks.
std::string playerLengthText(const Facts& facts) {
    const PlayerSong& song = facts.player;
    std::string text = "In the player: " + countOf(song.rows, "row", "rows") + ", " +
                       countOf(song.ticks, "tick", "ticks") +
                       " at each pattern's speed as the song source holds it, then back to the restart position.";
    if (song.speedZero) {
        std::string patterns;
        for (const std::uint32_t pattern : song.speedZeroPatterns)
            patterns += (patterns.empty() ? "" : ", ") + trackerHex(pattern);
        text += " " + std::string(song.speedZeroPatterns.size() == 1 ? "Pattern " : "Patterns ") + patterns +
                (song.speedZeroPatterns.size() == 1 ? " has speed 0 (tempo byte 01): its rows count no ticks."
                                                    : " have speed 0 (tempo byte 01): their rows count no ticks.");
    }
    if (song.speedDoesNotFit) text += " A pattern there has a tempo byte that does not fit: its ticks are not counted.";
    const std::uint64_t tracker = facts.tracker.ticks;
    // A tracker song can have 0 ticks, for one when F00 stands on its first row. Then there is
    // nothing to divide by and no comparison is made, nor is there one when both are equal.
    if (tracker != 0 && song.ticks != tracker) {
        // The numbers are unsigned, so the smaller is taken from the larger; which was larger is
        // asked again for the wording.
        const std::uint64_t apart = song.ticks > tracker ? song.ticks - tracker : tracker - song.ticks;
        constexpr std::uint64_t kPercent = 100;
        // Adding half the divisor rounds to the nearest percent. With 1000 ticks in the tracker,
        // 26 apart gives (2600 + 500) / 1000 = 3. With 4 apart it gives 0, which reads as less
        // than 1%, since the two do differ.
        const std::uint64_t percent = (apart * kPercent + tracker / 2) / tracker;
        text += " That is " + (percent == 0 ? std::string("less than 1%") : std::to_string(percent) + "%") +
                (song.ticks > tracker ? " longer" : " shorter") + " than the tracker's " +
                countOf(tracker, "tick", "ticks") + ".";
    }
    return text;
}

// Each text stands on its own and says which way the report goes, because the walk lists just the
// differences it met, in the order it met them.
std::string walkDifferenceText(WalkDifference difference) {
    switch (difference) {
        case WalkDifference::StopEffect:
            return "F00: FT2 stops the song there; libxmp and libopenmpt play on as if it were not there; this "
                   "report follows FT2.";
        case WalkDifference::BreakPastRow63:
            return "A pattern break past row 63 (D64 to D99): FT2 breaks to row 00 of the next position, libxmp to "
                   "that "
                   "row where the pattern has it; this report follows FT2.";
        case WalkDifference::MissingPattern:
            return "An order position names a pattern that the module does not store, past the one just after the "
                   "stored patterns: FT2 plays 64 empty rows there, as the player does; libxmp and libopenmpt leave "
                   "the position out; this report follows FT2.";
        case WalkDifference::PatternAfterStored:
            return "An order position names the pattern just after the stored ones, which the module does not store: "
                   "FT2 and libxmp play 64 empty rows there, as the player does; libopenmpt leaves the position out; "
                   "this report follows FT2.";
        case WalkDifference::JumpPastEnd:
            return "A position jump past the song's end goes to the restart position in FT2 and libxmp alike, but "
                   "libxmp's song length ends there; this report follows FT2 on to the restart position.";
    }
    return {};
}

std::string refusedSizeNote(const Facts& facts) {
    // The tempo byte is one more than the speed, so a speed of 65535 gives #10000, the first value
    // a word cannot hold. All blocks are looked at, since one refused value stops the whole source
    // from assembling.
    const bool refused = std::any_of(facts.blocks.begin(), facts.blocks.end(),
                                     [](const BlockFacts& block) { return block.tempoByte > kLargestWordByte; });
    return refused ? "pasmo refuses this song source, since a tempo byte of #10000 or more does not fit in a word: "
                     "the total is what it would take."
                   : "";
}

// Explains a group of warnings in one text. The places are not part of it: warningPlaces lists
// them.
std::string warningMeaning(const WarningGroup& group, const Facts& facts) {
    switch (group.kind) {
        case WarningKind::RestartOutOfRange:
            return "The restart position " + trackerHex(facts.header.restartPosition) +
                   " lies past the song's end: the song goes back to position 00 instead.";
        case WarningKind::TempoOutOfRange: {
            // Tells the two results of too large a byte apart. Speed 300 makes #12d, of which
            // pasmo keeps #2d, 45, and the player's speed becomes 44. From #10000 on nothing
            // assembles, so no such speed can be given.
            const bool refused = std::any_of(group.first.begin(), group.first.end(), [&](const Warning& warning) {
                const BlockFacts* block = facts.blockOf(warning.pattern);
                return block != nullptr && block->tempoByte > kLargestWordByte;
            });
            return countOf(group.count, "pattern", "patterns") +
                   " with a speed of 255 or more (from the header's default), whose tempo byte does not fit in "
                   "a byte: pasmo keeps only the low byte of #100 to #ffff, silently" +
                   (refused ? ", and refuses #10000 as out of range, so the song source does not assemble."
                            : ": the player's speed is that byte minus one.");
        }
        case WarningKind::NoteOutOfRange:
            return countOf(group.count, "instrument 1 note", "instrument 1 notes") +
                   " on channels 1 and 2 outside B-1 to A-5, which the player does not play: the channel's previous "
                   "tone goes on.";
        case WarningKind::MissingPattern:
            return countOf(group.count, "pattern", "patterns") +
                   " named in the order list but not stored in the module, each written as " +
                   std::to_string(kMissingPatternRows) + " empty rows, " +
                   std::to_string(blockBytes(kMissingPatternRows)) + " bytes, so that the order list holds.";
    }
    return {};
}

// Lists the places of a group, separated by commas, with an ellipsis where it counts more than it
// holds.
std::string warningPlaces(const WarningGroup& group) {
    std::string places;
    for (const Warning& warning : group.first) {
        if (!places.empty()) places += ", ";
        switch (group.kind) {
            case WarningKind::RestartOutOfRange:
                // The restart position belongs to the header and not to a pattern, so it has no
                // place to list, nor an ellipsis.
                return {};
            case WarningKind::NoteOutOfRange:
                places += placeText({warning.pattern, warning.row, warning.channel}) + " (" +
                          channelName(warning.channel) + ")";
                break;
            case WarningKind::TempoOutOfRange:
            case WarningKind::MissingPattern:
                places += "ptn:" + hex(warning.pattern);
                break;
        }
    }
    return places + more(group);
}

// Gives the reason as a clause without a capital or full stop, to be set inside a sentence. No
// difference gives an empty text.
std::string speedReason(SpeedDifference difference) {
    switch (difference) {
        case SpeedDifference::None:
            return {};
        case SpeedDifference::StoredOrderCarry:
            return "the player takes the speed from the pattern stored before, not the one played before";
        case SpeedDifference::SetAfterFirstRow:
            return "the pattern sets its speed after its first row, and the player plays the whole pattern at its "
                   "last one";
        case SpeedDifference::OutOfRange:
            return "the tempo byte does not fit in a byte";
    }
    return {};
}

// The same reasons in two or three words. A new SpeedDifference needs its text both here and in
// speedReason.
std::string shortSpeedReason(SpeedDifference difference) {
    switch (difference) {
        case SpeedDifference::None:
            return {};
        case SpeedDifference::StoredOrderCarry:
            return "stored order";
        case SpeedDifference::SetAfterFirstRow:
            return "set after row 00";
        case SpeedDifference::OutOfRange:
            return "out of range";
    }
    return {};
}

// The measure is a number of rows for every kind, but what happens in those rows depends on the
// group, which picks the wording.
std::string measureText(const KindFacts& kind) {
    std::string rows = countOf(kind.measure, "row", "rows");
    switch (kind.group) {
        case KindGroup::Course:
            return rows + " that one of the two plays and the other does not";
        case KindGroup::Speed:
            // Two kinds of the speed group do not change the speed itself and need words of their
            // own. For a delay the rows are those it adds: EE3 counts 3, not 4.
            if (kind.kind == Difference::BpmEffect) return rows + " played at another BPM";
            if (kind.kind == Difference::PatternDelay) return rows + " of delay, x for each delayed row";
            return rows + " played at another speed";
        case KindGroup::Notes:
            return rows + " where the player sounds another note or none";
        case KindGroup::Timbre:
            return "on " + rows;
    }
    return rows;
}

// Only states the ranking, which is done elsewhere: if the order of the kinds changes, this
// sentence must change too.
std::string rankingNote() {
    return "Ranked by what the ear hears: the song's course first, then its speed, its notes and its timbre, and "
           "within each by the rows of one pass through the song that the kind touches.";
}

// Joins runs of neighbouring positions: 3, 4, 5 and 9 become "3 to 5, 9", in the tracker's
// hexadecimal. The input must be in rising order without repeats, since a run grows only while the
// next number is exactly one more. An empty list gives an empty text.
std::string positionRanges(const std::vector<std::uint32_t>& positions) {
    std::string text;
    for (std::size_t k = 0; k < positions.size();) {
        std::size_t last = k;
        while (last + 1 < positions.size() && positions[last + 1] == positions[last] + 1) ++last;
        text += (text.empty() ? "" : ", ") + trackerHex(positions[k]);
        if (last > k) text += " to " + trackerHex(positions[last]);
        // Goes on after the whole run, so none of its positions starts another. A position on its
        // own has `last` equal to `k` and moves on by one.
        k = last + 1;
    }
    return text;
}

// With a single channel the number is left out, because it would only repeat the count of the
// whole kind.
std::string byChannelText(const KindFacts& kind) {
    if (kind.byChannel.size() == 1) return "all on " + channelName(kind.byChannel[0].channel);
    std::string text;
    for (const ChannelCount& channel : kind.byChannel)
        text += (text.empty() ? "" : ", ") + channelName(channel.channel) + ": " + std::to_string(channel.count);
    return "places by channel: " + text;
}

std::string startSpeedText(const Facts& facts) {
    // The tracker's speed at position 0 already includes a speed effect on its first row, so it
    // can differ from the header's, and the text then gives both. Without any position the
    // header's is used.
    const std::uint32_t first = facts.speeds.empty() ? facts.header.defaultTempo : facts.speeds[0].trackerSpeed;
    std::string text = std::to_string(first) + " ticks a row at the start";
    if (first != facts.header.defaultTempo)
        text += ", set in row 00 (the header's is " + std::to_string(facts.header.defaultTempo) + ")";
    return text;
}

// `loopPosition` must be within the order list, as it is used as an index; only an empty list is
// handled apart, as pattern 0.
std::string restartText(const Facts& facts) {
    return trackerHex(facts.loopPosition) + " (pattern " +
           trackerHex(facts.orders.empty() ? 0 : facts.orders[facts.loopPosition]) + ")";
}

std::string bpmsText(const Facts& facts) {
    std::string bpms = std::to_string(facts.header.defaultBpm) + " at the start";
    // Entry 0 is the BPM at the start, already said from the header, so the changes begin at 1 and
    // the bound includes kPlacesShown itself. For the same reason the ellipsis below needs more
    // than one entry beyond that limit.
    for (std::size_t k = 1; k < facts.bpms.size() && k <= kPlacesShown; ++k) {
        // Read without a test: every entry after the first must have a place.
        const Place& place = *facts.bpms[k].place;
        bpms += ", " + std::to_string(facts.bpms[k].bpm) + " at " +
                spotPlace(Spot{place.pattern, facts.bpms[k].position, Mark{place.row, place.channel}});
    }
    if (facts.bpms.size() > kPlacesShown + 1) bpms += ", \u2026";
    return bpms + "; the player has no BPM, only its speed";
}

std::vector<std::string> effectCounts(const EffectTally& effects) {
    std::vector<std::string> counts;
    for (std::size_t type = 0; type < kEffectTypes; ++type)
        if (effects.byType[type] != 0)
            counts.push_back(effectTypeName(static_cast<std::uint8_t>(type)) + " (" +
                             effectText(static_cast<std::uint8_t>(type), 0).substr(0, 1) +
                             "xx): " + std::to_string(effects.byType[type]));
    for (std::size_t command = 0; command < kExtendedEffects; ++command)
        if (effects.extended[command] != 0)
            counts.push_back(extendedEffectName(static_cast<std::uint8_t>(command)) + " (E" +
                             trackerHex(command).substr(1) + "x): " + std::to_string(effects.extended[command]));
    if (effects.unknown != 0) counts.push_back("effects of no known type: " + std::to_string(effects.unknown));
    return counts;
}

// Writes the speed changes of a pattern in full. A swing is one entry for all its rows, where
// writing each change would give a line for every row.
std::string speedChangesText(const std::vector<SpeedChange>& changes) {
    std::string text;
    for (const SpeedChange& change : changes) {
        if (!text.empty()) text += ", ";
        if (const auto& swing = change.swing)
            text += "a swing from row " + trackerHex(swing->firstRow) + " to " +
                    trackerHex(swing->firstRow + swing->rows - 1) + ", Speed " + std::to_string(swing->firstSpeed) +
                    " and " + std::to_string(swing->secondSpeed) + " in turn";
        else
            text += "row " + trackerHex(change.row) + " Speed " + std::to_string(change.speed);
    }
    return text;
}

// The same list in fewer words, cut off after kPlacesShown entries. A swing counts as one entry,
// however many rows it covers.
std::string speedChangesShortText(const std::vector<SpeedChange>& changes) {
    std::string text;
    std::size_t items = 0;
    for (const SpeedChange& change : changes) {
        // Counted before it is written, so the ellipsis appears only when there really is an entry
        // beyond the limit.
        if (++items > kPlacesShown) return text + ", \u2026";
        if (!text.empty()) text += ", ";
        if (const auto& swing = change.swing)
            text += "a swing in rows " + trackerHex(swing->firstRow) + "\u2013" +
                    trackerHex(swing->firstRow + swing->rows - 1) + ", Speed " + std::to_string(swing->firstSpeed) +
                    " and " + std::to_string(swing->secondSpeed) + " in turn";
        else
            text += "row " + trackerHex(change.row) + ": " + std::to_string(change.speed);
    }
    return text;
}

// The minor part is written in hexadecimal because the word stores its digits that way: 0110 is
// version 1.10, where decimal would give 1.16.
std::string versionText(std::uint16_t version) {
    const unsigned minor = version & kByteMask;
    return std::to_string(version >> kVersionMajorShift) + "." + hex(minor);
}

// An empty value stands for a speed whose tempo byte does not fit, and not for Speed 0, which is a
// value like the others.
std::string playerSpeedText(std::optional<std::uint32_t> playerSpeed) {
    return playerSpeed ? std::to_string(*playerSpeed) : "out of range";
}

// Tones count from 1, the lowest, up to kToneCount, the highest, so both ends of the player's
// range can be named through here.
std::string toneName(std::uint8_t toneIndex) { return noteName(noteOfTone(toneIndex)); }

std::string noteName(std::uint8_t note) {
    static constexpr std::array<const char*, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    // Key off and empty bytes must be sorted out before the arithmetic: a 0 would give -1, which
    // becomes a huge index into the names.
    if (isKeyOff(note)) return "key off";
    if (!isNote(note)) return "---";
    const int fromC0 = note - 1;  // note 1 is C-0
    // The remainder picks the name and the quotient the octave: note 49 is 48 semitones above C-0,
    // and 48 / 12 = 4 with 0 left over makes C-4.
    return std::string(kNames[static_cast<std::size_t>(fromC0 % kNotesPerOctave)]) +
           std::to_string(fromC0 / kNotesPerOctave);
}

// The outer namespace has to be named: inside this one a plain placeText finds this function
// first, which hides the one that takes three numbers.
std::string placeText(const Place& place) { return modbake::placeText(place.pattern, place.row, place.channel); }

// A label without a count, unlike kindTitle. A new kind needs its case here as well as in
// kindTitle, fixLine and spotDetail; without one these return an empty text.
std::string kindShortName(Difference kind) {
    switch (kind) {
        case Difference::ToneOnDrumChannels:
            return "tones on channels 3+";
        case Difference::OtherInstrument:
            return "other instruments";
        case Difference::OffDrumKeys:
            return "off the drum keys";
        case Difference::DrumReplaced:
            return "drums replaced";
        case Difference::NoteOutOfRange:
            return "out of range";
        case Difference::KeyOffOnDrumChannels:
            return "key offs on channels 3+";
        case Difference::VolumeColumn:
            return "volume column";
        case Difference::OtherEffect:
            return "effects";
        case Difference::BpmEffect:
            return "BPM";
        case Difference::NoInstrument:
            return "no instrument";
        case Difference::RepeatedNote:
            return "repeated notes";
        case Difference::DrumOnToneChannel:
            return "drums on channels 1 and 2";
        case Difference::SpeedInPattern:
            return "speed changes";
        case Difference::StopEffect:
            return "F00";
        case Difference::ToneCutAtPatternStart:
            return "tones cut";
        case Difference::SpeedFromStoredOrder:
            return "speed carried over";
        case Difference::SongCourse:
            return "jumps, breaks, loops";
        case Difference::PatternDelay:
            return "delays";
        case Difference::PositionNotReached:
            return "positions not reached";
        case Difference::SpeedZero:
            return "Speed 0";
    }
    return {};
}

}  // namespace modbake::report
