// The report's figures against what pasmo makes of modbake's real song
// source: what could be saved, and what the assembler does with a tempo byte
// that does not fit in a byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/facts.h"
#include "report/scan.h"
#include "song/convert.h"
#include "song/numbers.h"
#include "support/assembler_check.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// A song source cut into its parts, from its text alone: the order-list
// lines (from "module" to the loop word) and each block's label with the
// lines under it.
struct SongText {
    struct Block {
        std::string label;  // ".p0a"
        std::string body;   // the head line and the row-byte lines
    };
    std::vector<std::string> orderLines;
    std::vector<Block> blocks;

    // The labels the order list names, in order.
    std::vector<std::string> playedLabels() const {
        std::vector<std::string> labels;
        for (const std::string& line : orderLines)
            if (line.starts_with("\tdw .p")) labels.push_back(line.substr(4));
        return labels;
    }

    const Block* block(const std::string& label) const {
        for (const Block& b : blocks)
            if (b.label == label) return &b;
        return nullptr;
    }
};

SongText parseSongText(const std::string& text) {
    SongText song;
    std::istringstream lines(text);
    std::string line;
    bool inOrderList = true;
    while (std::getline(lines, line)) {
        if (inOrderList) {
            song.orderLines.push_back(line);
            inOrderList = line != "\tdw .loop";
        } else if (line.starts_with(".p")) {
            song.blocks.push_back({line, ""});
        } else if (!song.blocks.empty()) {
            song.blocks.back().body += line + "\n";
        }
    }
    return song;
}

// The song source without the blocks in `dropped`, each order word that named
// one of them pointing at `keptCopy` of it instead.
std::string withoutBlocks(const SongText& song, const std::set<std::string>& dropped,
                          const std::map<std::string, std::string>& keptCopy) {
    std::string text;
    for (const std::string& line : song.orderLines) {
        const std::string label = line.starts_with("\tdw .p") ? line.substr(4) : "";
        text += keptCopy.contains(label) ? "\tdw " + keptCopy.at(label) + "\n" : line + "\n";
    }
    for (const SongText::Block& block : song.blocks)
        if (!dropped.contains(block.label)) text += block.label + "\n" + block.body;
    return text;
}

// For each played block in `dropped`, the first kept block with the same
// lines; a played block without one has none, and the check fails on it.
std::map<std::string, std::string> keptCopies(const SongText& song, const std::set<std::string>& dropped) {
    std::map<std::string, std::string> copies;
    for (const std::string& label : song.playedLabels()) {
        if (!dropped.contains(label) || copies.contains(label)) continue;
        const SongText::Block* played = song.block(label);
        if (played == nullptr) continue;
        for (const SongText::Block& kept : song.blocks)
            if (!dropped.contains(kept.label) && kept.body == played->body) {
                copies[label] = kept.label;
                break;
            }
    }
    return copies;
}

// The fewest blocks a song can keep and still play the same, worked out from
// the text: the first played block of each set of blocks with the same lines.
std::set<std::string> savableByText(const SongText& song) {
    std::set<std::string> played;
    for (const std::string& label : song.playedLabels()) played.insert(label);
    std::set<std::string> keptBodies;
    std::set<std::string> savable;
    for (const SongText::Block& block : song.blocks) {
        if (played.contains(block.label) && keptBodies.insert(block.body).second) continue;
        savable.insert(block.label);
    }
    return savable;
}

// What the report says of a module's size: its total, what could be saved,
// and the blocks it counts in that.
struct ReportedSavings {
    std::uint64_t totalBytes = 0;
    std::uint64_t savableBytes = 0;
    std::set<std::string> savable;
};

std::string labelOf(std::uint32_t index) { return ".p" + hex(index); }

ReportedSavings reportedSavings(const Bytes& module) {
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(module.data(), module.size()), &scan);
    EXPECT_FALSE(converted.error);
    const report::Facts facts = report::gatherFacts("tune.xm", scan.scan(), converted.song);
    ReportedSavings reported;
    reported.totalBytes = facts.totalBytes;
    reported.savableBytes = facts.savableBytes;
    for (const report::BlockFacts& block : facts.blocks)
        if (block.savable) reported.savable.insert(labelOf(block.index));
    return reported;
}

std::string join(const std::set<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) text += label + " ";
    return text;
}

// Converts the module with the real modbake, then assembles its song source
// three ways: whole, without the blocks the report counts as savable, and
// without those the text shows could go. The report's total is the first;
// what it says remains is each of the others.
void expectSavingsAsAssembled(const Bytes& module) {
    fixture::TempDir dir;
    fixture::writeFile(dir / "tune.xm", module);
    const fixture::RunResult run = fixture::runModbake({"tune.xm"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string source = fixture::readSongSource(dir / "tune.asm");
    const SongText song = parseSongText(source);
    const ReportedSavings reported = reportedSavings(module);

    const auto assembledSize = [&](const std::string& name, const std::string& text) -> std::uint64_t {
        fixture::TempDir edit;
        fixture::writeFile(edit / "song.asm", text);
        const fixture::Assembly assembly = fixture::assemble(edit / "song.asm");
        EXPECT_EQ(assembly.status, 0) << name << ": " << assembly.messages;
        return assembly.binary.size();
    };
    EXPECT_EQ(assembledSize("whole", source), reported.totalBytes);

    const auto copies = keptCopies(song, reported.savable);
    for (const std::string& label : song.playedLabels())
        EXPECT_TRUE(!reported.savable.contains(label) || copies.contains(label))
            << label << " is played, counted as savable, and no kept block has its bytes";
    const std::uint64_t remains = reported.totalBytes - reported.savableBytes;
    EXPECT_EQ(assembledSize("without the report's savable blocks", withoutBlocks(song, reported.savable, copies)),
              remains)
        << "the report counts as savable: " << join(reported.savable);

    const std::set<std::string> fewest = savableByText(song);
    EXPECT_EQ(assembledSize("without the savable blocks", withoutBlocks(song, fewest, keptCopies(song, fewest))),
              remains)
        << "savable by the song source's text: " << join(fewest) << "\nthe report counts: " << join(reported.savable);
}

class ReportSavings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixture::onPath("pasmo")) FAIL() << "pasmo is not installed (apt-get install pasmo)";
    }
};

// Patterns that play the same, stored and listed in the orders that matter:
// a repeat of a played pattern, an unplayed first copy of a played one, an
// unplayed pattern of its own, and three copies of which only the last plays.
struct SavingsCase {
    const char* name;
    Bytes orders;
    std::vector<int> noteOfPattern;  // the one note each pattern holds at row 0
};

void PrintTo(const SavingsCase& c, std::ostream* os) { *os << c.name; }

class ReportSavingsCases : public ReportSavings, public ::testing::WithParamInterface<SavingsCase> {};

TEST_P(ReportSavingsCases, RemainIsWhatPasmoAssembles) {
    fixture::XmBuilder xm;
    xm.orders = GetParam().orders;
    for (const int note : GetParam().noteOfPattern) {
        xm.patterns.push_back(fixture::rowsOf(16));
        xm.patterns.back().set(0, 0, fixture::tone(static_cast<std::uint8_t>(note)));
    }
    expectSavingsAsAssembled(xm.build());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportSavingsCases,
                         ::testing::Values(SavingsCase{"nothing_to_save", {0, 1}, {40, 41}},
                                           SavingsCase{"repeat_of_a_played_pattern", {0, 1}, {40, 40}},
                                           SavingsCase{"unplayed_first_copy", {1}, {40, 40}},
                                           SavingsCase{"unplayed_pattern", {0}, {40, 41}},
                                           SavingsCase{"last_of_three_copies_played", {2, 3}, {40, 40, 40, 41}},
                                           SavingsCase{"copies_played_twice", {1, 0, 1, 2}, {40, 41, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportSavings, TheBundledExample) {
    expectSavingsAsAssembled(fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm"));
}

TEST_F(ReportSavings, CorpusModules) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    for (const fs::path& path : modules) {
        SCOPED_TRACE(path.filename().string());
        expectSavingsAsAssembled(fixture::readBytes(path));
    }
}

// What pasmo does with a tempo byte wider than a byte, as the report's
// warning tells it: from #100 to #ffff it keeps the low byte and says
// nothing; #10000, the tempo byte of default tempo 65535, it refuses, and
// writes no binary.
struct WideTempoCase {
    std::uint16_t defaultTempo;
    const char* headLine;
    bool assembles;
    int storedByte;
};

TEST_F(ReportSavings, PasmoKeepsTheLowByteOfATempoUpToFfffAndRefusesMore) {
    const WideTempoCase cases[] = {
        {254, "\tdb #01,#ff\n", true, 0xff},      {255, "\tdb #01,#100\n", true, 0x00},
        {0x1233, "\tdb #01,#1234\n", true, 0x34}, {65534, "\tdb #01,#ffff\n", true, 0xff},
        {65535, "\tdb #01,#10000\n", false, 0},
    };
    for (const WideTempoCase& c : cases) {
        SCOPED_TRACE(c.headLine);
        fixture::XmBuilder xm;
        xm.defaultTempo = c.defaultTempo;
        xm.patterns = {fixture::rowsOf(1)};
        const Bytes module = xm.build();
        fixture::TempDir dir;
        fixture::writeFile(dir / "tune.xm", module);
        ASSERT_EQ(fixture::runModbake({"tune.xm"}, dir.path()).status, 0);
        const std::string source = fixture::readSongSource(dir / "tune.asm");
        ASSERT_NE(source.find(".p00\n" + std::string(c.headLine)), std::string::npos) << source;
        // And the report says so.
        const std::string report = fixture::reportInMemory(module).text;
        const bool fits = c.defaultTempo < 0xFF;
        EXPECT_EQ(report.find("pasmo keeps only the low byte of #100 to #ffff, silently") != std::string::npos, !fits)
            << report;
        EXPECT_EQ(report.find("refuses #10000") != std::string::npos, !c.assembles) << report;
        fixture::writeFile(dir / "song.asm", source);
        const fixture::Assembly assembly = fixture::assemble(dir / "song.asm");
        if (c.assembles) {
            EXPECT_EQ(assembly.status, 0);
            EXPECT_EQ(assembly.messages, "") << "silently";
            const std::uint32_t head = assembly.symbols.at(".p00") - fixture::kSongOrigin;
            ASSERT_LT(head + 1, assembly.binary.size());
            EXPECT_EQ(static_cast<std::uint8_t>(assembly.binary[head + 1]), c.storedByte);
        } else {
            EXPECT_NE(assembly.status, 0);
            EXPECT_NE(assembly.messages.find("Number out of range"), std::string::npos) << assembly.messages;
            EXPECT_EQ(assembly.binary, "") << "no binary";
        }
    }
}

}  // namespace
}  // namespace modbake
