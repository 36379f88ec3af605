// Every sentence of the report, in a tracker's terms: channels counted from
// 1, positions, patterns and rows in hexadecimal as FT2 and MilkyTracker show
// them, notes by name, "Speed" for ticks per row and "BPM" for the tracker's
// tempo. What each kind of difference is, what to do about it, what each
// warning means, and the verdict. The text and the page lay these out; where
// they word a fact differently, both wordings are here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/facts.h"

namespace modbake::report {

// "0A": a position, pattern or row in hexadecimal, in capitals as trackers
// show it (modbake's own messages write lower case).
std::string trackerHex(std::uint64_t value);

// Said once at the top of each form.
std::string numbersNote();

// "1 row", "2 rows": a count with its noun, singular or plural.
std::string countOf(std::uint64_t count, const std::string& singular, const std::string& plural);

// "channel 1": a module channel (counted from 0) as the tracker names it.
std::string channelName(std::uint32_t channel);

// "0A (10)": a hexadecimal number with its decimal beside it, where they
// differ.
std::string hexAndDecimal(std::uint64_t value);

// "pattern 00 row 0A channel 1", with "position 03 " before it when known
// and without the channel for a pattern's speed.
std::string spotPlace(const Spot& spot);

// What is at a spot, for its line and the page's tooltip: the note and
// what the tracker does there that the player does not ("A#5 is above A-5,
// the highest tone").
std::string spotDetail(const Spot& spot, const Facts& facts);

// The same for a mark in a pattern's drawing, where the pattern is known but
// not the position.
std::string markDetail(const Mark& mark, const BlockFacts& block, const Facts& facts);

// What a kind is, with its count: "3 notes without an instrument".
std::string kindTitle(Difference kind, std::uint64_t count);

// The same without a count, in the plural: "notes without an instrument".
std::string kindName(Difference kind);

// One line a composer can act on in the tracker.
std::string fixLine(Difference kind);
// The same for a kind found in the song, fitted to its places: a fix that
// leaves the song better, where the first line would add another kind
// there (a tone cut by a split, a tone channel that is taken, no row between
// two notes for a key off).
std::string fixLine(const KindFacts& kind, const Facts& facts);

// An effect by name with its column form: "portamento up (1xx)"; for E the
// extended command: "note cut (ECx)".
std::string effectName(std::uint8_t effectType, std::uint8_t effectParameter);
// The same for an effect type counted in EffectTally: `type` 0 to 35, or
// with `extended` the first digit of an E command.
std::string effectTypeName(std::uint8_t type);
std::string extendedEffectName(std::uint8_t command);

// What a volume column entry does in FT2: "set volume 30", "vibrato".
std::string volumeName(std::uint8_t volume);
// The volume column entries that FT2 ignores as the player does, said apart
// from the differences; empty where there are none.
std::string ignoredVolumesText(const Facts& facts);
// Said in the report's first lines where the song passes 65536 bytes once
// assembled; empty where it does not.
std::string sizeWarningText(const Facts& facts);

// An effect as the tracker's effect column shows it: "D20", "E63".
std::string effectText(std::uint8_t effectType, std::uint8_t effectParameter);

// What the tracker does at a song-course effect and what the player does
// instead: "breaks to position 01 row 14 (20); the player plays on to row 3F (63)".
std::string courseMeaning(const CourseEvent& event, const Facts& facts);

// The verdict as one or two sentences.
std::vector<std::string> verdictSentences(const Facts& facts);

// The song's length in a tracker and in the player, one sentence each.
std::string trackerLengthText(const Facts& facts);
std::string playerLengthText(const Facts& facts);

// Where libxmp walks the song differently from FT2, and that the report
// follows FT2.
std::string walkDifferenceText(WalkDifference difference);

// One line on a group of modbake's warnings: what happened and what it means.
std::string warningMeaning(const WarningGroup& group, const Facts& facts);

// Said under the size's total where pasmo refuses the song source (a tempo
// byte of #10000 or more), empty where it assembles.
std::string refusedSizeNote(const Facts& facts);

// Where the group's warnings are, as the messages write them, each with the
// tracker channel it means; empty for the one warning without a place.
std::string warningPlaces(const WarningGroup& group);

// Why the player's speed differs from the tracker's at a position, and the
// same in a few words, for the page's table.
std::string speedReason(SpeedDifference difference);
std::string shortSpeedReason(SpeedDifference difference);

// "1.04"
std::string versionText(std::uint16_t version);

// "3" or "out of range"
std::string playerSpeedText(std::optional<std::uint32_t> playerSpeed);

inline constexpr std::uint8_t kNotesPerOctave = 12;
// "C-4", "A#2": the tracker's name for a tone index's note, and for a note
// (1 is C-0, 96 B-7; 97 is "key off").
std::string toneName(std::uint8_t toneIndex);
std::string noteName(std::uint8_t note);

// "ptn:00 row:0a chn:2", as the messages write a place.
std::string placeText(const Place& place);

// What each kind of difference is in a few words, for a pattern's own line.
std::string kindShortName(Difference kind);

// How much of one pass through the song a kind touches, by its group's
// measure: "32 rows played at another speed".
std::string measureText(const KindFacts& kind);
// How the kinds are ranked, said once above them.
std::string rankingNote();
// "0B to 1E, 20": positions in ranges.
std::string positionRanges(const std::vector<std::uint32_t>& positions);

// "places by channel: channel 3: 12, channel 4: 5", or "all on channel 3".
std::string byChannelText(const KindFacts& kind);

// The speed a song starts at, its restart position, and every BPM it sets:
// the values of the song's summary.
std::string startSpeedText(const Facts& facts);
std::string restartText(const Facts& facts);
std::string bpmsText(const Facts& facts);

// Each other effect by name with its count: "portamento up (1xx): 3".
std::vector<std::string> effectCounts(const EffectTally& effects);

// The speeds a pattern sets after its first row, each swing as one item: in
// full for the text ("row 0A Speed 5, a swing from row 10 to 1F, Speed 3
// and 4 in turn"), and for the page's table at most kPlacesShown items
// ("row 0A: 5, a swing in rows 10–1F, ...").
std::string speedChangesText(const std::vector<SpeedChange>& changes);
std::string speedChangesShortText(const std::vector<SpeedChange>& changes);

}  // namespace modbake::report
