// Every line the program prints, from its typed value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/messages.h"

namespace modbake {
namespace {

// One read error and the exact text expected for it. The name is both the failure label and the
// test's suffix, so it must be unique in its list and hold only letters, digits and underscores,
// as GoogleTest requires.
struct ErrorCase {
    const char* name;
    // Filled by position: the failure, then the index of the instrument or pattern, then the
    // measured value, then the limit. A case stops after the last one its message needs.
    ReadError error;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failure would show the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadErrorLines : public ::testing::TestWithParam<ErrorCase> {};

// Compares the whole line, final newline included, so a change in wording, padding or number base
// fails.
TEST_P(ReadErrorLines, QuoteTheirValues) { EXPECT_EQ(errorLine(GetParam().error), GetParam().line); }

// Indexes print in hex with at least two digits, sizes and counts in decimal: index 2 gives "02",
// 0x1f gives "1f" and 0x100 widens to "100", while 276 and 300 stay as they are. A message without
// an index still needs a 0 in that place so that the later values line up, as in header_too_small.
// In too_many_rows the 256 belongs to the message's wording, since the case passes no limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadErrorLines,
    ::testing::Values(
        ErrorCase{"not_xm", {ReadFailure::NotXmModule}, "Error: Not XM module\n"},
        ErrorCase{"no_order_positions",
                  {ReadFailure::NoOrderPositions},
                  "Error: Module should have at least one order position\n"},
        ErrorCase{
            "too_few_channels", {ReadFailure::TooFewChannels}, "Error: Module should have at least two channels\n"},
        ErrorCase{"truncated_header", {ReadFailure::TruncatedHeader}, "Error: Module is truncated in its header\n"},
        ErrorCase{"header_too_small",
                  {ReadFailure::HeaderTooSmall, 0, 276, 300},
                  "Error: Header size 276 is too small for 300 order positions\n"},
        ErrorCase{"truncated_order_table",
                  {ReadFailure::TruncatedOrderTable},
                  "Error: Module is truncated in its order table\n"},
        ErrorCase{"truncated_instrument",
                  {ReadFailure::TruncatedInstrument, 0x1f},
                  "Error: Module is truncated in instrument 1f\n"},
        ErrorCase{"instrument_header_too_short",
                  {ReadFailure::InstrumentHeaderTooShort, 2, 28, 29},
                  "Error: Instrument 02 has a header size of 28, it must be at least 29\n"},
        ErrorCase{
            "truncated_pattern", {ReadFailure::TruncatedPattern, 0x100}, "Error: Module is truncated in pattern 100\n"},
        ErrorCase{"pattern_header_too_short",
                  {ReadFailure::PatternHeaderTooShort, 1, 7, 8},
                  "Error: Pattern 01 has a header length of 7, it must be at least 8\n"},
        ErrorCase{
            "too_many_rows", {ReadFailure::TooManyRows, 0xab, 257}, "Error: Pattern ab has 257 rows, more than 256\n"},
        ErrorCase{"no_rows", {ReadFailure::NoRows, 3}, "Error: Pattern 03 has no rows\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileFailureLines, NameTheirFile) {
    // Two bytes of UTF-8 for one accented letter, which must reach the line unchanged.
    const std::string path = "songs/t\xc3\xa9.xm";
    EXPECT_EQ(errorLine(InputFailure::CantOpen, path), "Error: Can't open file " + path + "\n");
    EXPECT_EQ(errorLine(InputFailure::CantRead, path), "Error: Can't read file " + path + "\n");
    EXPECT_EQ(errorLine(InputFailure::OutOfMemory, path), "Error: Not enough memory to convert file " + path + "\n");
    // The enumeration's type picks the overload, so input and output failures share one function
    // name.
    EXPECT_EQ(errorLine(OutputFailure::FileNameTooShort, path),
              "Error: File name " + path + " is too short to name the song source after it\n");
    EXPECT_EQ(errorLine(OutputFailure::CantCreate, path), "Error: Can't create file " + path + "\n");
    EXPECT_EQ(errorLine(OutputFailure::CantWrite, path), "Error: Can't write file " + path + "\n");
    // A path far longer than any fixed line buffer is quoted whole.
    const std::string longPath(5000, 'p');
    EXPECT_EQ(errorLine(InputFailure::CantOpen, longPath), "Error: Can't open file " + longPath + "\n");
}

// The same scheme for warnings, whose fields are set by name because each kind reads different
// ones.
struct WarningCase {
    const char* name;
    Warning warning;
    const char* line;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class WarningLines : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningLines, QuoteTheirValues) { EXPECT_EQ(warningLine(GetParam().warning), GetParam().line); }

// The expected lines show which fields a kind reads and in what base. The tempo warning takes its
// row and channel from rowCount and channelCount, so 0x40 prints as "40", whereas missing_pattern
// prints its rowCount of 64 in decimal. The note warning reads row and channel instead, padding
// the row to "03" but not the channel. Designated initializers must follow the order in which the
// struct declares its fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarningLines,
    ::testing::Values(WarningCase{"restart",
                                  {.kind = WarningKind::RestartOutOfRange, .restartPosition = 0x1234},
                                  "Warning: Restart position 1234 is out of range, the song loops to 00\n"},
                      WarningCase{"restart_small",
                                  {.kind = WarningKind::RestartOutOfRange, .restartPosition = 2},
                                  "Warning: Restart position 02 is out of range, the song loops to 00\n"},
                      WarningCase{
                          "tempo",
                          {.kind = WarningKind::TempoOutOfRange, .pattern = 0x10, .rowCount = 0x40, .channelCount = 3},
                          "Warning: Tempo or BPM is out of range (ptn:10 row:40 chn:3)\n"},
                      WarningCase{"note",
                                  {.kind = WarningKind::NoteOutOfRange, .pattern = 0, .row = 3, .channel = 0},
                                  "Warning: note out of range (ptn:00 row:03 chn:0)\n"},
                      WarningCase{"missing_pattern",
                                  {.kind = WarningKind::MissingPattern, .pattern = 0x1c, .rowCount = 64},
                                  "Warning: Pattern 1c is not in the module, written as 64 empty rows\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modbake
