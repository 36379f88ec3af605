// The sentences both forms of the report share, in a tracker's terms:
// channels counted from 1, positions, patterns and rows in hexadecimal as FT2
// and MilkyTracker show them, notes by name, "Speed" for ticks per row and
// "BPM" for the tracker's tempo. What each kind of difference is, what to do
// about it, what each warning means, and the verdict.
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

// What a kind is, with its count: "3 notes without an instrument".
std::string kindTitle(LeftOut kind, std::uint64_t count);

// The same without a count, in the plural: "notes without an instrument".
std::string kindName(LeftOut kind);

// One line a composer can act on in the tracker.
std::string fixLine(LeftOut kind);

// An effect by name with its column form: "portamento up (1xx)"; for E the
// extended command: "note cut (ECx)".
std::string effectName(std::uint8_t effectType, std::uint8_t effectParameter);
// The same for an effect type counted in EffectTally: `type` 0 to 35, or
// with `extended` the first digit of an E command.
std::string effectTypeName(std::uint8_t type);
std::string extendedEffectName(std::uint8_t command);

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

// Why the player's speed differs from the tracker's at a position.
std::string tempoReason(TempoDifference difference);

// "1.04"
std::string versionText(std::uint16_t version);

// "3" or "out of range"
std::string playerTempoText(std::optional<std::uint32_t> playerTempo);

}  // namespace modbake::report
