/*
 * Builds small XM modules in memory, converts them and checks the resulting assembler text and
 * warnings. The expectation is a string written out in a table, a golden file, or the result of
 * converting the same module with its entries encoded in another form. Table cases compare only
 * the text after the order list, so a change in the song header shows up in the golden files and
 * not in every case. The restart cases call convertModule directly, because they check positions
 * and warning records and not text. The random test is the broadest guard on the rule that the
 * form of an entry must never change the output.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <vector>

#include "song/convert.h"
#include "support/golden.h"
#include "support/in_memory.h"
#include "support/printers.h"
#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::Cell;
using fixture::Packing;
using fixture::PatternSpec;
using fixture::speed;
using fixture::tone;
using fixture::XmBuilder;

struct Converted {
    std::string song;
    std::string blocks;  // the song after its order list
    // Warning lines joined into one string, each ending in a newline, so comparing with "" checks
    // that there were none.
    std::string warnings;
};

// Uses EXPECT because the ASSERT macros need a function returning void, and this one returns a
// value. If the conversion fails, its text is shown as the failure message.
Converted convert(const XmBuilder& xm, Packing packing) {
    const fixture::Conversion conversion = fixture::convertInMemory(xm.build(packing));
    EXPECT_TRUE(conversion.converted) << conversion.text;
    Converted result{conversion.text, "", conversion.warnings};
    // The order list ends with the pointer back to the loop label. The pattern blocks begin right
    // after the first occurrence of this line, so its exact spelling must follow the converter's
    // output.
    const std::string orderEnd = "\tdw .loop\n";
    result.blocks = result.song.substr(result.song.find(orderEnd) + orderEnd.size());
    return result;
}

// A module with a single empty pattern, stored as pattern 00. Cases that leave the tempo alone
// expect #07 in the block header: the builder's default speed of 6, plus one.
XmBuilder onePattern(std::uint16_t rows, std::uint16_t channels = 2) {
    XmBuilder xm;
    xm.channels = channels;
    xm.patterns = {fixture::rowsOf(rows)};
    return xm;
}

// One row of the table below: a module with the exact block text and warning text it must give.
// Both are compared in full, so the order of blocks and of warnings matters too.
struct ConversionCase {
    const char* name;
    XmBuilder xm;
    std::string blocks;
    std::string warnings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConversionCase. It makes a failing case print its name.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class PatternConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PatternConversion, EveryEntryFormGivesTheBlocks) {
    const struct {
        Packing packing;
        const char* name;
    } forms[] = {{Packing::Packed, "packed"},
                 {Packing::Unpacked, "unpacked"},
                 {Packing::AllFields, "all fields"},
                 {Packing::AllButVolume, "all but volume"}};
    // EXPECT and not ASSERT inside the loop, so one run reports each form that differs, labelled
    // with its name.
    for (const auto& form : forms) {
        const Converted result = convert(GetParam().xm, form.packing);
        EXPECT_EQ(result.blocks, GetParam().blocks) << form.name;
        EXPECT_EQ(result.warnings, GetParam().warnings) << form.name;
    }
}

// Takes the builder by value and returns the changed copy, so calls can be nested inside the case
// table. The pattern at the given index must already exist.
XmBuilder withCells(XmBuilder xm, std::initializer_list<std::tuple<int, int, Cell>> cells, int pattern = 0) {
    for (const auto& [row, channel, cell] : cells) xm.patterns[pattern].set(row, channel, cell);
    return xm;
}

XmBuilder withTempo(XmBuilder xm, std::uint16_t tempo) {
    xm.defaultTempo = tempo;
    return xm;
}

// The order list plays 2, 1, 0, but speeds carry over by pattern index: 00 has the default 6
// (#07), 01 sets 9 (#0a), 02 inherits it (#0a), and 03 sets 2 (#03). Pattern 03 is not in the
// order list and still gets its block.
XmBuilder tempoCarry() {
    XmBuilder xm;
    xm.orders = {2, 1, 0};
    xm.patterns = {fixture::rowsOf(1), fixture::rowsOf(1), fixture::rowsOf(1), fixture::rowsOf(1)};
    xm.patterns[1].set(0, 1, speed(9));
    xm.patterns[3].set(0, 0, speed(2));
    return xm;
}

// Reading goes row by row, and by channel within a row, so the candidates come as 5, 7, 8. The
// final 0x20 is above the speed range and is ignored, which leaves 8 and a tempo byte of #09.
XmBuilder lastSpeedWins() {
    XmBuilder xm = onePattern(2, 3);
    xm.patterns[0].set(0, 2, speed(5)).set(1, 0, speed(7)).set(1, 1, speed(8)).set(1, 2, speed(0x20));
    return xm;
}

// Both tones of row 0 hold through the empty rows: note 30 gives #07 four times and note 40 gives
// #11 four times.
XmBuilder dataCutShort() {
    XmBuilder xm = onePattern(4);
    // Row 0: a note on each channel; row 1 channel 0: an entry cut off after
    // its flag and note, so it and everything after it is empty.
    xm.patterns[0].rawData = fixture::Bytes{0x83, 30, 1, 0x83, 40, 1, 0x9F, 50};
    return xm;
}

XmBuilder entryCutOneByteShort() {
    XmBuilder xm = onePattern(1);
    // Channel 1's entry declares a drum key, instrument 2 and effect F, and
    // its parameter would be the byte after the declared data: a drum and a
    // tempo from outside the pattern.
    xm.patterns[0].rawData = fixture::Bytes{0x83, 30, 1, 0x9B, 49, 2, 15, 3};
    // The data hold eight bytes but only seven are declared. Reading the eighth would complete the
    // entry and give drum 1 (#40) and tempo byte #04. The case expects #00 and #07, so the whole
    // entry is dropped and not just its parameter.
    xm.patterns[0].packedSize = 7;
    return xm;
}

// Uses the largest channel count that 16 bits can hold, so the converter has to stop at the end of
// the data in the middle of a row and still write all three rows.
XmBuilder dataEndsInAWideRow() {
    XmBuilder xm = onePattern(3, 0xFFFF);
    // Row 0: a tone on channel 0, drum 2 on channel 2 and speed 4 on channel
    // 3, where the data end; the other 65531 channels of row 0 and all of
    // rows 1 and 2 are empty: the tone holds, no drum plays, the speed stays.
    xm.patterns[0].rawData = fixture::Bytes{0x83, 30, 1, 0x80, 0x83, 51, 2, 0x98, 15, 4};
    return xm;
}

XmBuilder emptyData() {
    XmBuilder xm = onePattern(64);
    xm.patterns[0].rawData = fixture::Bytes{};
    return xm;
}

// Patterns 03 and 1c are in the order list but not stored. Each needs one block even though 1c is
// listed twice, and the blocks come in index order, not playing order. They follow pattern 00, so
// they inherit its speed 4 (#05) and not the default tempo.
XmBuilder missingPatterns(std::uint16_t tempo) {
    XmBuilder xm;
    xm.defaultTempo = tempo;
    xm.orders = {0x1c, 0, 0x03, 0x1c};
    xm.patterns = {fixture::rowsOf(1)};
    xm.patterns[0].set(0, 0, speed(4));
    return xm;
}

// With no stored pattern to carry a speed from, the missing pattern takes the module's default
// tempo, hence #07 in its block.
XmBuilder noStoredPatterns() {
    XmBuilder xm;
    xm.orders = {1};
    return xm;
}

// The 64 row bytes of one stream, sixteen to a line over four lines. A block has two streams, so
// an empty 64-row pattern uses this twice. It must be defined before the strings and the table
// below, since globals in one source file are initialized in order of definition.
const std::string kSixtyFourZeros = [] {
    std::string line = "\tdb #00";
    for (int k = 1; k < 16; ++k) line += ",#00";
    line += "\n";
    return line + line + line + line;
}();

const std::string kMissingBlocks05 = ".p03\n\tdb #40,#05\n" + kSixtyFourZeros + kSixtyFourZeros +
                                     ".p1c\n\tdb #40,#05\n" + kSixtyFourZeros + kSixtyFourZeros;
const std::string kMissingNoStored = ".p01\n\tdb #40,#07\n" + kSixtyFourZeros + kSixtyFourZeros;

// A block is its label, the row count and tempo plus one in hex, then two streams with one byte
// per row. The low bits hold the tone of channel 0 in the first stream and channel 1 in the
// second: the note minus 23, so 24 gives #01 and 70 gives #2f, and it repeats until changed. Drums
// are numbered 1 to 7; bit 2 goes to the top bit of the first stream and the low two bits to the
// top two of the second. Key 60 is drum 7, so over held tone #07 it gives #87 and #c0.
const ConversionCase kConversionCases[] = {
    {"tone_range_ends",
     withCells(onePattern(4), {{0, 0, tone(24)}, {0, 1, tone(70)}, {1, 0, tone(23)}, {2, 1, tone(71)}}),
     ".p00\n\tdb #04,#07\n\tdb #01,#01,#01,#01\n\tdb #2f,#2f,#2f,#2f\n",
     "Warning: note out of range (ptn:00 row:01 chn:0)\nWarning: note out of range (ptn:00 row:02 chn:1)\n"},
    {"lowest_and_highest_notes_warn", withCells(onePattern(2), {{0, 0, tone(1)}, {1, 1, tone(96)}}),
     ".p00\n\tdb #02,#07\n\tdb #00,#00\n\tdb #00,#00\n",
     "Warning: note out of range (ptn:00 row:00 chn:0)\nWarning: note out of range (ptn:00 row:01 chn:1)\n"},
    {"tones_only_on_channels_0_and_1", withCells(onePattern(2, 3), {{0, 2, tone(30)}, {1, 2, tone(5)}}),
     ".p00\n\tdb #02,#07\n\tdb #00,#00\n\tdb #00,#00\n", ""},
    {"other_instruments_continue_the_tone",
     withCells(onePattern(3), {{0, 0, tone(30)}, {1, 0, tone(40, 0)}, {2, 0, tone(40, 3)}}),
     ".p00\n\tdb #03,#07\n\tdb #07,#07,#07\n\tdb #00,#00,#00\n", ""},
    {"drum_on_tone_channel_keeps_the_tone", withCells(onePattern(2), {{0, 0, tone(30)}, {1, 0, tone(60, 2)}}),
     ".p00\n\tdb #02,#07\n\tdb #07,#87\n\tdb #00,#c0\n", ""},
    {"every_drum_key",
     withCells(onePattern(7, 3), {{0, 2, tone(49, 2)},
                                  {1, 2, tone(51, 2)},
                                  {2, 2, tone(53, 2)},
                                  {3, 2, tone(54, 2)},
                                  {4, 2, tone(56, 2)},
                                  {5, 2, tone(58, 2)},
                                  {6, 2, tone(60, 2)}}),
     ".p00\n\tdb #07,#07\n\tdb #00,#00,#00,#80,#80,#80,#80\n\tdb #40,#80,#c0,#00,#40,#80,#c0\n", ""},
    {"black_keys_and_other_octaves_select_no_drum",
     withCells(onePattern(7, 3), {{0, 2, tone(50, 2)},
                                  {1, 2, tone(52, 2)},
                                  {2, 2, tone(55, 2)},
                                  {3, 2, tone(57, 2)},
                                  {4, 2, tone(59, 2)},
                                  {5, 2, tone(48, 2)},
                                  {6, 2, tone(61, 2)}}),
     ".p00\n\tdb #07,#07\n\tdb #00,#00,#00,#00,#00,#00,#00\n\tdb #00,#00,#00,#00,#00,#00,#00\n", ""},
    {"later_channel_drum_wins", withCells(onePattern(1, 4), {{0, 2, tone(49, 2)}, {0, 3, tone(60, 2)}}),
     ".p00\n\tdb #01,#07\n\tdb #80\n\tdb #c0\n", ""},
    {"key_off_with_drum_instrument_silences", withCells(onePattern(3), {{0, 1, tone(30)}, {1, 1, fixture::keyOff(2)}}),
     ".p00\n\tdb #03,#07\n\tdb #00,#00,#00\n\tdb #07,#00,#00\n", ""},
    {"tempo_254_without_warning", withTempo(onePattern(1), 254), ".p00\n\tdb #01,#ff\n\tdb #00\n\tdb #00\n", ""},
    {"tempo_255_warns", withTempo(onePattern(1), 255), ".p00\n\tdb #01,#100\n\tdb #00\n\tdb #00\n",
     "Warning: Tempo or BPM is out of range (ptn:00 row:01 chn:2)\n"},
    {"tempo_300", withTempo(onePattern(4), 300), ".p00\n\tdb #04,#12d\n\tdb #00,#00,#00,#00\n\tdb #00,#00,#00,#00\n",
     "Warning: Tempo or BPM is out of range (ptn:00 row:04 chn:2)\n"},
    {"speed_0_gives_tempo_byte_1", withCells(onePattern(1), {{0, 0, speed(0)}}),
     ".p00\n\tdb #01,#01\n\tdb #00\n\tdb #00\n", ""},
    {"last_speed_in_reading_order_wins", lastSpeedWins(), ".p00\n\tdb #02,#09\n\tdb #00,#00\n\tdb #00,#00\n", ""},
    {"tempo_carries_in_pattern_index_order", tempoCarry(),
     ".p00\n\tdb #01,#07\n\tdb #00\n\tdb #00\n"
     ".p01\n\tdb #01,#0a\n\tdb #00\n\tdb #00\n"
     ".p02\n\tdb #01,#0a\n\tdb #00\n\tdb #00\n"
     ".p03\n\tdb #01,#03\n\tdb #00\n\tdb #00\n",
     ""},
    {"notes_98_to_127_change_nothing",
     withCells(onePattern(3), {{0, 0, tone(30)}, {1, 0, tone(98)}, {2, 0, tone(127, 2)}, {1, 1, tone(100)}}),
     ".p00\n\tdb #03,#07\n\tdb #07,#07,#07\n\tdb #00,#00,#00\n", ""},
    {"entry_cut_one_byte_short_reads_as_empty", entryCutOneByteShort(), ".p00\n\tdb #01,#07\n\tdb #07\n\tdb #00\n", ""},
    {"drum_keys_of_instruments_3_and_up_play_nothing",
     withCells(onePattern(3, 3), {{0, 2, tone(49, 3)}, {1, 2, tone(60, 4)}, {2, 2, tone(53, 255)}}),
     ".p00\n\tdb #03,#07\n\tdb #00,#00,#00\n\tdb #00,#00,#00\n", ""},
    {"f1f_sets_the_tempo_and_f20_does_not", withCells(onePattern(2), {{0, 0, speed(0x1f)}, {1, 1, speed(0x20)}}),
     ".p00\n\tdb #02,#20\n\tdb #00,#00\n\tdb #00,#00\n", ""},
    {"instrument_1_without_a_note_warns_nothing",
     withCells(onePattern(2), {{0, 0, tone(30)}, {1, 0, Cell{0, 1, 0, 0, 0}}}),
     ".p00\n\tdb #02,#07\n\tdb #07,#07\n\tdb #00,#00\n", ""},
    {"empty_pattern_data", emptyData(), ".p00\n\tdb #40,#07\n" + kSixtyFourZeros + kSixtyFourZeros, ""},
    {"data_cut_short_reads_as_empty", dataCutShort(),
     ".p00\n\tdb #04,#07\n\tdb #07,#07,#07,#07\n\tdb #11,#11,#11,#11\n", ""},
    {"data_ending_in_a_wide_row_leaves_the_rows_after_it_empty", dataEndsInAWideRow(),
     ".p00\n\tdb #03,#05\n\tdb #07,#07,#07\n\tdb #80,#00,#00\n", ""},
    {"missing_patterns_get_empty_blocks", missingPatterns(6),
     ".p00\n\tdb #01,#05\n\tdb #00\n\tdb #00\n" + kMissingBlocks05,
     "Warning: Pattern 03 is not in the module, written as 64 empty rows\n"
     "Warning: Pattern 1c is not in the module, written as 64 empty rows\n"},
    {"missing_pattern_without_stored_ones", noStoredPatterns(), kMissingNoStored,
     "Warning: Pattern 01 is not in the module, written as 64 empty rows\n"},
};

// GoogleTest wants test names that are unique and made of letters, digits and underscores, so a
// new case name must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, PatternConversion, ::testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole songs, converted in memory, against the golden files that the
// command tests also read.
class WholeSongs : public ::testing::TestWithParam<fixture::WholeSong> {};

// Both forms are compared with the same golden files, so they must agree with each other as well.
// The ASSERT keeps the text of a failed conversion from being compared as if it were a song.
TEST_P(WholeSongs, MatchTheirGoldenFiles) {
    for (const Packing packing : {Packing::Packed, Packing::Unpacked}) {
        const fixture::Conversion conversion = fixture::convertInMemory(GetParam().xm.build(packing));
        ASSERT_TRUE(conversion.converted) << conversion.text;
        EXPECT_EQ(fixture::compareWithGolden(GetParam().name + ".asm", conversion.text), "");
        EXPECT_EQ(fixture::compareWithGolden(GetParam().name + ".messages", conversion.warnings), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, WholeSongs, ::testing::ValuesIn(fixture::wholeSongs()),
                         [](const auto& info) { return info.param.name; });

// A pattern that is not stored still takes part in the tempo check. The warning gives the row
// count (64, #40) and the channel count (3) as its place, not the position of an entry, and the
// header holds 400 plus one, #191.
TEST(PatternConversion, MissingPatternWarnsOfItsTempo) {
    XmBuilder xm;
    xm.defaultTempo = 400;
    xm.channels = 3;
    xm.orders = {0x10};
    const Converted result = convert(xm, Packing::Packed);
    EXPECT_EQ(result.warnings,
              "Warning: Pattern 10 is not in the module, written as 64 empty rows\n"
              "Warning: Tempo or BPM is out of range (ptn:10 row:40 chn:3)\n");
    EXPECT_TRUE(result.blocks.starts_with(".p10\n\tdb #40,#191\n")) << result.blocks;
}

// Pattern 00 warns because the default of 0x200 does not fit. Pattern 01 sets speed 3 in its last
// row, which already counts for its own header (#04), and pattern 02 inherits that speed, so
// exactly one warning is expected.
TEST(PatternConversion, TempoWarningRepeatsUntilASpeedEffect) {
    XmBuilder xm;
    xm.defaultTempo = 0x200;
    xm.orders = {0, 1, 2};
    xm.patterns = {fixture::rowsOf(1), fixture::rowsOf(2), fixture::rowsOf(1)};
    xm.patterns[1].set(1, 0, speed(3));
    const Converted result = convert(xm, Packing::Packed);
    EXPECT_EQ(result.warnings, "Warning: Tempo or BPM is out of range (ptn:00 row:01 chn:2)\n");
    EXPECT_NE(result.blocks.find(".p01\n\tdb #02,#04\n"), std::string::npos);
}

TEST(PatternConversion, FullPatternFillsEveryRow) {
    XmBuilder xm = onePattern(256, 32);
    // Every third row gets a tone, alternating between channels 0 and 1. The notes run from 24 to
    // 70 at most, the full valid range, so no warning may appear.
    for (int row = 0; row < 256; row += 3)
        xm.patterns[0].set(row, row % 2, tone(static_cast<std::uint8_t>(24 + row % 47)));
    // The very last entry of the pattern. Its drum is only heard if all 256 rows of 32 channels
    // were read without losing step.
    xm.patterns[0].set(255, 31, tone(60, 2));
    const Converted packed = convert(xm, Packing::Packed);
    const Converted unpacked = convert(xm, Packing::Unpacked);
    EXPECT_EQ(packed.song, unpacked.song);
    EXPECT_EQ(packed.warnings, "");
    EXPECT_NE(packed.blocks.find(".p00\n\tdb #100,#07\n"), std::string::npos);
    // Row 255: note 44 on channel 1 (tone index 15) with drum 7 (bits c0).
    EXPECT_TRUE(packed.blocks.ends_with("#d5\n")) << packed.blocks.substr(packed.blocks.size() - 40);
}

// A random entry, weighted towards what the rules look at: tone and drum keys
// of both instruments, key off, notes out of range and speed effects of every
// parameter. Notes stay below 128, which an unpacked entry cannot exceed.
Cell randomCell(std::mt19937& random) {
    // The result is cut to a byte, so n may be at most 256.
    const auto pick = [&random](unsigned n) { return static_cast<std::uint8_t>(random() % n); };
    Cell cell;
    switch (pick(6)) {
        case 0:
            break;
        case 1:
            cell.note = static_cast<std::uint8_t>(49 + pick(12));
            break;  // octave 4
        case 2:
            cell.note = 97;
            break;
        // Three of the six outcomes land here and cover notes 0 to 127, including no note, notes
        // out of tone range and the values above key off.
        default:
            cell.note = pick(128);
            break;
    }
    // Three times in four the instrument is 0 to 3, around the two that matter: 1 for tones and 2
    // for drums. Otherwise it can be any byte.
    cell.instrument = pick(4) == 0 ? pick(256) : pick(4);
    cell.volume = pick(256);
    if (pick(4) == 0) {
        cell.effectType = pick(3) == 0 ? pick(256) : 15;
        // Half of the parameters are 0 to 32, so they fall on both sides of the limit between
        // 0x1f, which sets the speed, and 0x20, which does not.
        cell.effectParameter = pick(2) == 0 ? pick(33) : pick(256);
    }
    return cell;
}

// The same random patterns in every form the builder has, and with each entry
// in a form picked at random. Rows whose entries all have one fixed form take
// a path of their own, and a row with a single entry of another form must
// leave it; every form has to give the same song and the same warnings.
TEST(PatternConversion, EveryEntryFormGivesTheSameSong) {
    // The fixed seed makes every run the same. The C++ standard fixes the output of mt19937 but
    // not that of the distributions, so plain remainders keep the sequence equal across standard
    // libraries.
    std::mt19937 random(20261222);
    for (int trial = 0; trial < 60; ++trial) {
        XmBuilder xm;
        xm.channels = static_cast<std::uint16_t>(2 + random() % 31);
        // At most 39, far below the 255 that would bring a tempo warning.
        xm.defaultTempo = static_cast<std::uint16_t>(random() % 40);
        xm.patterns.resize(1 + random() % 4);
        for (PatternSpec& pattern : xm.patterns) {
            pattern.rows = static_cast<std::uint16_t>(1 + random() % 70);
            for (int row = 0; row < pattern.rows; ++row) {
                for (int channel = 0; channel < xm.channels; ++channel) pattern.set(row, channel, randomCell(random));
            }
        }
        xm.orders.assign(xm.patterns.size(), 0);
        // Lists each stored pattern once, so no block for a missing pattern is mixed in.
        for (std::size_t k = 0; k < xm.orders.size(); ++k) xm.orders[k] = static_cast<std::uint8_t>(k);

        XmBuilder mixed = xm;
        constexpr Packing kMainForms[] = {Packing::Unpacked, Packing::AllFields, Packing::AllButVolume};
        // Cycles through the three forms, so each is the main one in 20 of the 60 trials.
        const Packing rowForm = kMainForms[trial % 3];
        for (PatternSpec& pattern : mixed.patterns) {
            fixture::Bytes data;
            for (int row = 0; row < pattern.rows; ++row) {
                for (int channel = 0; channel < xm.channels; ++channel) {
                    // A pattern of one row and one channel, so that encoding it yields the bytes
                    // of just this entry, ready to be appended in row and channel order.
                    const PatternSpec entry = fixture::rowsOf(1).set(0, 0, pattern.cells[{row, channel}]);
                    // Mostly one form, so that rows of it come up, with others among them.
                    constexpr Packing kForms[] = {Packing::Packed, Packing::AllFields, Packing::AllButVolume};
                    // Seven entries in eight take the main form. A two-channel row is then uniform
                    // at least 77% of the time (7/8 squared), while a 32-channel row nearly always
                    // has an entry of another form, so both kinds of row come up.
                    const Packing packing = random() % 8 != 0 ? rowForm : kForms[random() % 3];
                    const fixture::Bytes bytes = fixture::encodePatternData(entry, 1, packing);
                    data.insert(data.end(), bytes.begin(), bytes.end());
                }
            }
            pattern.rawData = data;
        }

        const fixture::Conversion packed = fixture::convertInMemory(xm.build(Packing::Packed));
        ASSERT_TRUE(packed.converted) << packed.text;
        // The mixed module needs no form passed to build(), since its patterns already carry
        // encoded data. Any difference stops the test, and the trial number tells which module
        // caused it.
        for (const fixture::Bytes& other : {xm.build(Packing::Unpacked), xm.build(Packing::AllFields),
                                            xm.build(Packing::AllButVolume), mixed.build()}) {
            const fixture::Conversion conversion = fixture::convertInMemory(other);
            ASSERT_EQ(conversion.text, packed.text) << "trial " << trial;
            ASSERT_EQ(conversion.warnings, packed.warnings) << "trial " << trial;
        }
    }
}

// The restart position as the converter takes it from the module: one past
// the song's end loops to the start, with a warning.
struct RestartCase {
    const char* name;
    Bytes orders;
    std::uint16_t restart;
    // The expected position after the range check: the restart itself when it lies inside the
    // order list, otherwise 0.
    std::uint32_t loopPosition;
    std::vector<Warning> warnings;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class RestartPosition : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartPosition, GivesTheLoopPosition) {
    XmBuilder xm;
    xm.orders = GetParam().orders;
    xm.restart = GetParam().restart;
    const Bytes bytes = xm.build();
    // Calls the converter without producing text, so that the loop position and the warnings can
    // be compared as values.
    const SongResult result = convertModule(ByteView(bytes.data(), bytes.size()));
    ASSERT_FALSE(result.error);
    const Song& song = result.song;
    EXPECT_EQ(song.orders, GetParam().orders);
    EXPECT_EQ(song.loopPosition, GetParam().loopPosition);
    // The order list names patterns this module does not store; only the
    // restart warning is of interest here.
    std::vector<Warning> restartWarnings;
    for (const Warning& warning : song.warnings)
        if (warning.kind == WarningKind::RestartOutOfRange) restartWarnings.push_back(warning);
    EXPECT_EQ(restartWarnings, GetParam().warnings);
}

// Valid restarts run from 0 to the song length minus one. With two orders, restart 2 is the first
// one outside: it loops to 0, and the warning keeps the original 2. In the last case 258 orders
// make 257 the final valid position, which must not be cut to a byte or limited to 256 entries.
const RestartCase kRestartCases[] = {
    {"restart_in_the_middle", {0, 1, 0}, 1, 1, {}},
    {"restart_0", {0x1f, 0xff}, 0, 0, {}},
    {"restart_at_song_length", {2, 3}, 2, 0, {{.kind = WarningKind::RestartOutOfRange, .restartPosition = 2}}},
    {"restart_far_out", {4}, 0x1234, 0, {{.kind = WarningKind::RestartOutOfRange, .restartPosition = 0x1234}}},
    {"restart_past_the_standard_table", Bytes(258, 0), 257, 257, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestartPosition, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modbake
