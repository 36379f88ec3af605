// Every line the program prints, from its typed value.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/shared/messages.h"

namespace modbake {
namespace {

struct ErrorCase {
    const char* name;
    ReadError error;
    const char* line;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadErrorLines : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadErrorLines, QuoteTheirValues) { EXPECT_EQ(errorLine(GetParam().error), GetParam().line); }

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
    const std::string path = "songs/t\xc3\xa9.xm";
    EXPECT_EQ(errorLine(InputFailure::CantOpen, path), "Error: Can't open file " + path + "\n");
    EXPECT_EQ(errorLine(InputFailure::CantRead, path), "Error: Can't read file " + path + "\n");
    EXPECT_EQ(errorLine(InputFailure::OutOfMemory, path), "Error: Not enough memory to convert file " + path + "\n");
    EXPECT_EQ(errorLine(SongSourceFailure::FileNameTooShort, path),
              "Error: File name " + path + " is too short to name the song source after it\n");
    EXPECT_EQ(errorLine(SongSourceFailure::IsTheModule, path),
              "Error: Song source " + path + " is the module itself\n");
    EXPECT_EQ(errorLine(SongSourceFailure::CantCreate, path), "Error: Can't create file " + path + "\n");
    EXPECT_EQ(errorLine(SongSourceFailure::CantWrite, path), "Error: Can't write file " + path + "\n");
    // A path far longer than any fixed line buffer is quoted whole.
    const std::string longPath(5000, 'p');
    EXPECT_EQ(errorLine(InputFailure::CantOpen, longPath), "Error: Can't open file " + longPath + "\n");
}

struct WarningCase {
    const char* name;
    Warning warning;
    const char* line;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class WarningLines : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningLines, QuoteTheirValues) { EXPECT_EQ(warningLine(GetParam().warning), GetParam().line); }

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

// A name that could break its line or drive the terminal is quoted as git
// quotes paths; every other name prints as it is.
TEST(FileFailureLines, QuoteNamesThatCouldBreakTheLine) {
    const struct {
        std::string name;
        std::string printed;
    } cases[] = {
        {"tune.asm", "tune.asm"},
        {"t\xc3\xa9 \"x\"\\y.asm", "t\xc3\xa9 \"x\"\\y.asm"},  // quotes and backslashes alone need nothing
        {"\xe6\x97\xa5\xf0\x9f\x8e\xb5.asm", "\xe6\x97\xa5\xf0\x9f\x8e\xb5.asm"},
        {"x\nWarning: forged.asm", "\"x\\nWarning: forged.asm\""},
        {"a\tb", "\"a\\tb\""},
        {"\x1b[31mred.asm", "\"\\033[31mred.asm\""},
        {std::string("nul\0.asm", 8), "\"nul\\000.asm\""},
        {"del\x7f", "\"del\\177\""},
        {"\r\"q\"\\", "\"\\015\\\"q\\\"\\\\\""},
        // C1 controls: CSI as one character, U+009B, and the last of them, U+009F.
        {"csi\xc2\x9b"
         "2J",
         "\"csi\\302\\2332J\""},
        {"\xc2\x9f", "\"\\302\\237\""},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is not a control
        // Bytes that are not UTF-8: a lone byte, a stray continuation, an
        // overlong form, a surrogate, a cut character, past U+10FFFF.
        {"caf\xe9", "\"caf\\351\""},
        {"\x80", "\"\\200\""},
        {"\xc0\xaf", "\"\\300\\257\""},
        {"\xed\xa0\x80", "\"\\355\\240\\200\""},
        {"t\xc3", "\"t\\303\""},
        {"\xf4\x90\x80\x80", "\"\\364\\220\\200\\200\""},
        // Once quoted, the valid characters stay as they are.
        {"\xc3\xa9\n", "\"\xc3\xa9\\n\""},
        // Bidirectional controls, which reorder what follows them:
        // "song" U+202E "mx.tset" would show as "songtest.xm".
        {"song\xe2\x80\xaemx.tset", "\"song\\342\\200\\256mx.tset\""},
        {"\xd8\x9c", "\"\\330\\234\""},                                      // U+061C
        {"\xe2\x80\x8e\xe2\x80\x8f", "\"\\342\\200\\216\\342\\200\\217\""},  // U+200E, U+200F
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\"\\342\\200\\252\\342\\200\\253\\342\\200\\254\\342\\200\\255\""},  // U+202A to U+202D
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\"\\342\\201\\246\\342\\201\\247\\342\\201\\250\\342\\201\\251\""},  // U+2066 to U+2069
        // Their neighbours are printed as they are: U+061B, U+200D, U+2010,
        // U+2029, U+202F, U+2065 (unassigned) and U+206A.
        {"\xd8\x9b\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xd8\x9b\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quotedName(c.name), c.printed) << c.printed;
        EXPECT_EQ(errorLine(SongSourceFailure::CantCreate, c.name), "Error: Can't create file " + c.printed + "\n");
        EXPECT_EQ(errorLine(InputFailure::CantOpen, c.name), "Error: Can't open file " + c.printed + "\n");
    }
}

// modbake-report's own lines about its arguments and its output, and the
// name it gives the module, quoted as the messages quote names.
TEST(ReportLines, QuoteTheirNames) {
    EXPECT_EQ(unknownOptionLine("--pdf"), "Error: Unknown option --pdf\n");
    EXPECT_EQ(unknownOptionLine("-\x1b"), "Error: Unknown option \"-\\033\"\n");
    EXPECT_EQ(oneModuleAtATimeLine("a.xm", "b\n.xm"), "Error: One module at a time, not a.xm and \"b\\n.xm\"\n");
    EXPECT_EQ(noModuleNamedLine(), "Error: No module named\n");
    EXPECT_EQ(cantWriteReportLine(), "Error: Can't write the report to standard output\n");
    EXPECT_EQ(reportVersionLine("1.0.0"), "modbake-report 1.0.0\n");
    EXPECT_EQ(reportedModuleName("-", true), "standard input");
    EXPECT_EQ(reportedModuleName("t\tab.xm", false), "\"t\\tab.xm\"");
    EXPECT_EQ(htmlAndXmLine(), "Error: --html and --xm cannot be used together\n");
    EXPECT_EQ(outputIsTerminalLine(), "Error: Standard output is a terminal; redirect the module to a file\n");
    EXPECT_EQ(cantWriteModuleLine(), "Error: Can't write the module to standard output\n");
}

// Every line the program can print is in the README's table of messages and
// in the man page's DIAGNOSTICS, and nothing else is, so that the three lists
// cannot drift apart.
std::string readText(const std::string& relative) {
    std::ifstream file(std::string(MODBAKE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The values the sample lines are made with, each printed in a way that no
// message's own text holds, so that each can stand for "any value".
const std::string kSamplePath = "SAMPLEPATH";
constexpr std::uint32_t kSampleIndex = 0x7e5;  // printed "7e5"
constexpr std::uint32_t kSampleValue = 4711;
constexpr std::uint32_t kSampleLimit = 815;
constexpr std::uint32_t kSampleRow = 0x3c1;  // printed "3c1", or "961"
constexpr std::uint32_t kSampleChannel = 6;

std::vector<std::string> everyLine() {
    std::vector<std::string> lines;
    std::istringstream usage(usageText());
    for (std::string line; std::getline(usage, line);) lines.push_back(line);
    // Every value of each enumeration, as long as the line for it is not empty.
    const auto add = [&](const std::string& line) {
        if (line.empty()) return false;
        lines.push_back(line.substr(0, line.size() - 1));
        return true;
    };
    for (int k = 0; add(errorLine(static_cast<InputFailure>(k), kSamplePath)); ++k) {
    }
    for (int k = 0; add(errorLine(ReadError{static_cast<ReadFailure>(k), kSampleIndex, kSampleValue, kSampleLimit}));
         ++k) {
    }
    for (int k = 0; add(errorLine(static_cast<SongSourceFailure>(k), kSamplePath)); ++k) {
    }
    const auto sampleWarning = [](int kind) {
        return Warning{.kind = static_cast<WarningKind>(kind),
                       .pattern = kSampleIndex,
                       .row = kSampleRow,
                       .channel = kSampleChannel,
                       .restartPosition = kSampleRow,
                       .rowCount = kSampleRow,
                       .channelCount = kSampleChannel};
    };
    for (int k = 0; add(warningLine(sampleWarning(k))); ++k) {
    }
    add(std::string(notEnoughMemoryLine()));
    return lines;
}

// modbake-report's own lines: about its arguments, its output and memory.
// The lines it shares with modbake about the module (modbake's refusals)
// are documented in modbake(1).
std::vector<std::string> everyReportLine() {
    std::vector<std::string> lines;
    for (const std::string& line :
         {unknownOptionLine(kSamplePath), oneModuleAtATimeLine(kSamplePath, kSamplePath), noModuleNamedLine(),
          cantWriteReportLine(), errorLine(InputFailure::OutputIsTheModule, kSamplePath),
          errorLine(InputFailure::OutOfMemory, kSamplePath), std::string(notEnoughMemoryLine()), htmlAndXmLine(),
          outputIsTerminalLine(), cantWriteModuleLine()})
        lines.push_back(line.substr(0, line.size() - 1));
    return lines;
}

// A sample line as a pattern: the fixed texts between its sample values,
// each of which stands for any text.
using Pattern = std::vector<std::string>;

Pattern patternOf(const std::string& line) {
    const std::vector<std::string> samples = {kSamplePath, "4711", "815", "7e5", "3c1", "961"};
    Pattern pieces(1);
    for (std::size_t at = 0; at < line.size();) {
        std::size_t sample = 0;
        while (sample < samples.size() && line.compare(at, samples[sample].size(), samples[sample]) != 0) ++sample;
        // The channel, a single digit, only where a warning names it.
        const bool channel = line.compare(at, 1, "6") == 0 && at > 0 && line.compare(at - 4, 4, "chn:") == 0;
        if (sample == samples.size() && !channel) {
            pieces.back() += line[at++];
            continue;
        }
        at += channel ? 1 : samples[sample].size();
        pieces.emplace_back();
    }
    return pieces;
}

// The whole text is the pattern's pieces in order, with some text (at least
// one character) in place of each value.
bool matches(const std::string& text, const Pattern& pattern) {
    if (!text.starts_with(pattern.front())) return false;
    if (pattern.size() == 1) return text == pattern.front();
    std::size_t at = pattern.front().size();
    for (std::size_t k = 1; k + 1 < pattern.size(); ++k) {
        at = text.find(pattern[k], at + 1);
        if (at == std::string::npos) return false;
        at += pattern[k].size();
    }
    return text.size() >= at + 1 + pattern.back().size() && text.ends_with(pattern.back());
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The README's table: the `code` of each row's first cell.
std::vector<std::string> readmeMessages() {
    std::vector<std::string> messages;
    const std::string readme = readText("README.md");
    const std::string table = readme.substr(readme.find("### Messages"));
    std::istringstream lines(table.substr(0, table.find("\n\n", table.find("| Message"))));
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| `")) continue;
        const std::string cell = line.substr(0, line.find(" | "));
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            messages.push_back(cell.substr(open + 1, close - open - 1));
            open = close;
        }
    }
    return messages;
}

// A line of roff as it reads: .B joins its words with blanks, .BI and the
// like alternate fonts and join theirs without.
std::string rendered(const std::string& line) {
    const std::string macro = line.substr(0, line.find(' '));
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (std::size_t k = macro.size() + 1; k < line.size(); ++k) {
        const char c = line[k];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::string text;
    for (const std::string& w : words) text += (macro == ".B" && !text.empty() ? " " : "") + w;
    for (const char* font : {"\\fI", "\\fB", "\\fP"}) text = replaceAll(text, font, "");
    return replaceAll(replaceAll(text, "\\-", "-"), "\\(dq", "\"");
}

// A man page's DIAGNOSTICS: the tag of each .TP (and of each .TQ that
// joins it), and the usage line.
std::vector<std::string> manMessages(const std::string& file = "man/modbake.1") {
    std::vector<std::string> messages;
    const std::string page = readText(file);
    const std::size_t start = page.find(".SH DIAGNOSTICS");
    std::istringstream lines(page.substr(start, page.find(".SH", start + 1) - start));
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".RB") && line.find("Usage: ") != std::string::npos) {
            const std::string usage = rendered(line);
            messages.push_back(usage.substr(1, usage.size() - 2));
        }
        if (tag) messages.push_back(rendered(line));
        tag = line == ".TP" || line == ".TQ";
    }
    return messages;
}

bool anyMatches(const Pattern& pattern, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (matches(text, pattern)) return true;
    return false;
}

TEST(MessageLists, EveryLineIsInTheReadmeAndTheManPage) {
    const std::vector<std::string> lines = everyLine();
    const std::vector<std::string> readme = readmeMessages();
    const std::vector<std::string> man = manMessages();
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(man.empty());
    std::vector<Pattern> patterns;
    for (const std::string& line : lines) {
        patterns.push_back(patternOf(line));
        EXPECT_TRUE(anyMatches(patterns.back(), readme)) << "not in README.md: " << line;
        // The man page names the banner line without quoting it.
        if (line.starts_with("modbake converter by ")) continue;
        EXPECT_TRUE(anyMatches(patterns.back(), man)) << "not in man/modbake.1: " << line;
    }
    for (const auto& [file, documented] : {std::pair{"README.md", readme}, std::pair{"man/modbake.1", man}}) {
        for (const std::string& text : documented) {
            bool printed = false;
            for (const Pattern& pattern : patterns) printed = printed || matches(text, pattern);
            EXPECT_TRUE(printed) << file << " names a message the program never prints: " << text;
        }
    }
}

// modbake-report's own lines are in its man page's DIAGNOSTICS, and every
// line documented there is one it prints.
TEST(MessageLists, EveryReportLineIsInItsManPage) {
    const std::vector<std::string> man = manMessages("man/modbake-report.1");
    ASSERT_FALSE(man.empty());
    std::vector<Pattern> patterns;
    for (const std::string& line : everyReportLine()) {
        patterns.push_back(patternOf(line));
        EXPECT_TRUE(anyMatches(patterns.back(), man)) << "not in man/modbake-report.1: " << line;
    }
    for (const std::string& text : man) {
        bool printed = false;
        for (const Pattern& pattern : patterns) printed = printed || matches(text, pattern);
        EXPECT_TRUE(printed) << "man/modbake-report.1 names a message the report never prints: " << text;
    }
}

// The lines of --xm are under the man page's DIAGNOSTICS and in the README;
// --xm is in the usage, the SYNOPSIS and the DESCRIPTION.
TEST(ReportLines, OfXmAreDocumented) {
    const std::string man = readText("man/modbake-report.1");
    const std::size_t synopsis = man.find(".SH SYNOPSIS");
    const std::size_t description = man.find(".SH DESCRIPTION");
    const std::size_t options = man.find(".SH OPTIONS");
    const std::size_t diagnostics = man.find(".SH DIAGNOSTICS");
    ASSERT_TRUE(synopsis < description && description < options && options < diagnostics);
    // The README's lines wrap anywhere.
    const std::string readme = replaceAll(readText("README.md"), "\n", " ");
    for (const std::string& line : {htmlAndXmLine(), outputIsTerminalLine(), cantWriteModuleLine()}) {
        const std::string text = line.substr(0, line.size() - 1);
        EXPECT_NE(readme.find("`" + text + "`"), std::string::npos) << "not in README.md: " << text;
        const std::size_t at = man.find(".B " + replaceAll(text, "-", "\\-") + "\n", diagnostics);
        EXPECT_TRUE(at != std::string::npos && man.find(".SH", diagnostics + 1) > at)
            << "not under DIAGNOSTICS: " << text;
    }
    EXPECT_NE(reportUsageText().find("[--html | --xm]"), std::string::npos);
    EXPECT_LT(man.find("\\-\\-xm", synopsis), description) << "SYNOPSIS";
    EXPECT_LT(man.find("\\-\\-xm", description), options) << "DESCRIPTION";
    EXPECT_NE(readme.find("modbake-report --xm tune.xm > tune-player.xm"), std::string::npos);
}

}  // namespace
}  // namespace modbake
