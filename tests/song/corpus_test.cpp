// Real modules from Debian's game-music packages (fetched at test time by
// tests/corpus/fetch_modules.sh), read by our reader and by libxmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "programs/shared/messages.h"
#include "support/in_memory.h"
#include "support/run_program.h"
#include "support/xmp_reference.h"
#include "xm/module_reader.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::corpusModules;
using fixture::readBytes;

// Our decoding of one stored pattern, in libxmp's terms.
std::vector<fixture::ReferenceEntry> decodeOurs(const fixture::HandedModule& module,
                                                const fixture::HandedPattern& pattern) {
    std::vector<fixture::ReferenceEntry> entries;
    EntryReader reader(ByteView(pattern.data.data(), pattern.data.size()));
    for (std::uint32_t k = 0; k < std::uint32_t{pattern.rowCount} * module.header.channelCount; ++k) {
        const PatternEntry entry = reader.next();
        fixture::ReferenceEntry ours;
        ours.note = entry.note;
        ours.instrument = entry.instrument;
        ours.setsSpeed = entry.effectType == 15 && entry.effectParameter < 32;
        ours.speed = ours.setsSpeed ? entry.effectParameter : 0;
        entries.push_back(ours);
    }
    return entries;
}

// An empty pattern stored as packed data size 0, as some trackers write it:
// both readers read 8 empty rows.
TEST(Libxmp, EmptyPatternDataAgreesWithUs) {
    fixture::XmBuilder xm;
    xm.patterns = {fixture::emptyData(8), fixture::rowsOf(2)};
    xm.patterns[1].set(1, 1, fixture::tone(40));
    const Bytes bytes = xm.build();
    fixture::TempDir dir;
    fixture::writeFile(dir / "edges.xm", bytes);
    const fixture::HandedModule ours = fixture::readInMemory(bytes);
    ASSERT_FALSE(ours.error);
    const fixture::ReferenceModule theirs = fixture::loadWithLibxmp((dir / "edges.xm").string());
    ASSERT_TRUE(theirs.loaded);
    for (std::size_t p = 0; p < ours.patterns.size(); ++p) {
        const auto decoded = decodeOurs(ours, ours.patterns[p]);
        ASSERT_EQ(decoded.size(), theirs.patterns[p].entries.size());
        for (std::size_t k = 0; k < decoded.size(); ++k) {
            EXPECT_EQ(decoded[k].note, theirs.patterns[p].entries[k].note) << "pattern " << p << " entry " << k;
            EXPECT_EQ(decoded[k].instrument, theirs.patterns[p].entries[k].instrument) << "pattern " << p;
        }
    }
}

// Where the two disagree on purpose: pattern data that ends inside an entry.
// libxmp refuses the whole module; we read the cut entry, and every entry
// after it, as empty, so that a module damaged this way still converts.
TEST(Libxmp, CutEntryDisagreesWithUsOnPurpose) {
    fixture::XmBuilder xm;
    xm.patterns = {fixture::rowsOf(3)};
    xm.patterns[0].rawData = Bytes{0x83, 30, 1, 0x80, 0x83, 40};  // the last entry lacks its instrument
    const Bytes bytes = xm.build();
    fixture::TempDir dir;
    fixture::writeFile(dir / "cut.xm", bytes);
    EXPECT_FALSE(fixture::loadWithLibxmp((dir / "cut.xm").string()).loaded);
    const fixture::HandedModule ours = fixture::readInMemory(bytes);
    ASSERT_FALSE(ours.error);
    const auto decoded = decodeOurs(ours, ours.patterns[0]);
    EXPECT_EQ(decoded[0].note, 30);
    for (std::size_t k = 2; k < decoded.size(); ++k) EXPECT_EQ(decoded[k].note, 0) << "entry " << k;
}

TEST(Corpus, ModulesAreThere) { EXPECT_GE(corpusModules().size(), 3u) << "run the corpus fixture first"; }

// Our reading of a module against libxmp's: channels, row counts and every
// entry of every stored pattern.
void expectSameAsLibxmp(const Bytes& bytes, const fs::path& path) {
    const fixture::HandedModule ours = fixture::readInMemory(bytes);
    ASSERT_FALSE(ours.error) << errorLine(*ours.error);
    const fixture::ReferenceModule theirs = fixture::loadWithLibxmp(path.string());
    ASSERT_TRUE(theirs.loaded);
    ASSERT_EQ(theirs.channels, ours.header.channelCount);
    // libxmp may add an empty pattern of its own for order entries that name
    // no stored pattern; the stored ones come first.
    ASSERT_GE(theirs.patterns.size(), ours.patterns.size());
    for (std::size_t p = 0; p < ours.patterns.size(); ++p) {
        const fixture::HandedPattern& pattern = ours.patterns[p];
        const fixture::ReferencePattern& reference = theirs.patterns[p];
        ASSERT_EQ(reference.rows, pattern.rowCount) << "pattern " << p;
        const auto decoded = decodeOurs(ours, pattern);
        for (std::size_t k = 0; k < decoded.size(); ++k) {
            const auto& a = decoded[k];
            const auto& b = reference.entries[k];
            const auto where = [&] {
                return "pattern " + std::to_string(p) + " row " + std::to_string(k / theirs.channels) + " channel " +
                       std::to_string(k % theirs.channels);
            };
            EXPECT_EQ(a.note, b.note) << where();
            EXPECT_EQ(a.instrument, b.instrument) << where();
            EXPECT_EQ(a.setsSpeed, b.setsSpeed) << where();
            EXPECT_EQ(a.speed, b.speed) << where();
        }
    }
}

TEST(Corpus, OurReaderDecodesWhatLibxmpDecodes) {
    for (const fs::path& path : corpusModules()) {
        SCOPED_TRACE(path.filename().string());
        expectSameAsLibxmp(readBytes(path), path);
    }
}

// The layouts of early FastTracker 2 releases: instruments before the
// patterns from 0x0103 down, and a one-byte row count in 0x0102. Versions
// below 0x0102 are read as 0x0102, as libxmp reads them.
struct OldLayoutCase {
    const char* name;
    std::uint16_t version;
    std::vector<fixture::InstrumentSpec> instruments;
};

void PrintTo(const OldLayoutCase& layout, std::ostream* os) { *os << layout.name; }

class OldLayouts : public ::testing::TestWithParam<OldLayoutCase> {};

TEST_P(OldLayouts, AreReadAsLibxmpReadsThem) {
    fixture::XmBuilder xm;
    xm.version = GetParam().version;
    xm.channels = 4;
    xm.orders = {0, 1, 2, 1};
    xm.instruments = GetParam().instruments;
    xm.patterns = {fixture::rowsOf(1), fixture::rowsOf(64), fixture::rowsOf(256)};
    xm.patterns[0].set(0, 0, fixture::tone(30)).set(0, 3, fixture::speed(4));
    xm.patterns[1].set(5, 1, fixture::tone(49, 2)).set(63, 2, fixture::keyOff());
    for (int row = 0; row < 256; row += 5) xm.patterns[2].set(row, row % 4, fixture::tone(24 + row % 60, 1 + row % 3));
    xm.patterns[2].set(255, 3, fixture::speed(0x1f));
    for (const fixture::Packing packing : {fixture::Packing::Packed, fixture::Packing::Unpacked}) {
        const Bytes bytes = xm.build(packing);
        fixture::TempDir dir;
        fixture::writeFile(dir / "old.xm", bytes);
        expectSameAsLibxmp(bytes, dir / "old.xm");
    }
}

// Random modules of each layout, with instruments of any sample count and
// header size, and patterns of any row count: libxmp and our reader agree.
TEST(OldLayouts, RandomModulesAreReadAsLibxmpReadsThem) {
    std::mt19937 random(20261222);
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int trial = 0; trial < 60; ++trial) {
        fixture::XmBuilder xm;
        constexpr std::uint16_t kVersions[] = {0x0102, 0x0103, 0x0104};
        xm.version = kVersions[trial % 3];
        xm.channels = static_cast<std::uint16_t>(2 + pick(12));
        xm.instruments.resize(pick(6));
        for (fixture::InstrumentSpec& instrument : xm.instruments) {
            instrument.samples = static_cast<std::uint16_t>(pick(4));
            // FastTracker 2 writes 263 bytes, and 29 for an instrument without samples.
            instrument.headerSize = instrument.samples == 0 && pick(2) == 0 ? 29 : 263;
        }
        xm.patterns.resize(1 + pick(5));
        for (fixture::PatternSpec& pattern : xm.patterns) {
            pattern.rows = static_cast<std::uint16_t>(1 + pick(256));
            for (int k = 0; k < 40; ++k) {
                const int row = static_cast<int>(pick(pattern.rows));
                const int channel = static_cast<int>(pick(xm.channels));
                pattern.set(row, channel,
                            pick(3) == 0 ? fixture::speed(static_cast<std::uint8_t>(pick(40)))
                                         : fixture::tone(static_cast<std::uint8_t>(1 + pick(97)),
                                                         static_cast<std::uint8_t>(pick(4))));
            }
        }
        xm.orders.assign(xm.patterns.size(), 0);
        for (std::size_t k = 0; k < xm.orders.size(); ++k) xm.orders[k] = static_cast<std::uint8_t>(k);
        const Bytes bytes = xm.build(trial % 2 == 0 ? fixture::Packing::Packed : fixture::Packing::Unpacked);
        fixture::TempDir dir;
        fixture::writeFile(dir / "random.xm", bytes);
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectSameAsLibxmp(bytes, dir / "random.xm");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OldLayouts,
                         ::testing::Values(OldLayoutCase{"version_1_04", 0x0104, {{263, 1}, {263, 2}}},
                                           OldLayoutCase{"version_1_03", 0x0103, {{263, 1}, {263, 3}, {263, 1}}},
                                           OldLayoutCase{"version_1_03_without_samples", 0x0103, {{29, 0}, {263, 2}}},
                                           OldLayoutCase{"version_1_02", 0x0102, {{263, 2}, {263, 1}}},
                                           OldLayoutCase{"version_1_02_without_instruments", 0x0102, {}},
                                           OldLayoutCase{"version_1_01_read_as_1_02", 0x0101, {{263, 1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Example, IsARealTrackerModule) {
    const std::string path = std::string(MODBAKE_SOURCE_DIR) + "/examples/example.xm";
    const fixture::ReferenceModule module = fixture::loadWithLibxmp(path);
    ASSERT_TRUE(module.loaded);
    EXPECT_NE(module.type.find("XM"), std::string::npos) << module.type;
    EXPECT_EQ(module.instruments, 2);
    EXPECT_EQ(module.samples, 8);
    EXPECT_GT(fixture::peakOfRendering(path, 3.0), 1000);
}

}  // namespace
}  // namespace modbake
