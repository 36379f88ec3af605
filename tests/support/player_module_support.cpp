/*
 * Works out what song source a converted preview should give, and checks real conversions against
 * it. A module is converted to a Song, written as a preview and converted again; expectedReadBack
 * builds a second Song from the first with the preview's limits applied, and writeSong prints both
 * so that the texts can be compared. The report check puts the same preview through factsOf
 * instead.
 */
#include "support/player_module_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "report/wording.h"
#include "song/numbers.h"
#include "song/player_module.h"
#include "song/song_writer.h"
#include "support/report_support.h"

namespace modbake::fixture {
namespace {

constexpr std::uint32_t kNameablePatterns = 256;  // an order entry is a byte
constexpr std::uint16_t kMissingRows = 64;
constexpr int kSlowestSpeedEffect = 31;

}  // namespace

// Gives no bytes for a module the converter refuses, so callers here look at the original's error
// before they use the preview.
Bytes playerModuleInMemory(const Bytes& module) {
    const SongResult converted = convertModule(ByteView(module.data(), module.size()));
    if (converted.error) return {};
    return writePlayerModule(converted.song, playerModuleFacts(converted.header, MODBAKE_VERSION));
}

// The byte is one more than the speed: 7 gives 6, 1 gives 0 and so 1, 33 gives 32 and so 31.
// Higher bits are dropped, so 0x107 gives 6 as well, and 0x100 gives 255 and then 31.
int previewSpeed(std::uint32_t tempoByte) {
    const std::uint32_t assembled = tempoByte & 0xFF;
    const int speed = assembled == 0 ? 255 : static_cast<int>(assembled) - 1;  // a count from 0 wraps to 256 ticks
    if (speed == 0) return 1;
    return speed > kSlowestSpeedEffect ? kSlowestSpeedEffect : speed;
}

ExpectedReadBack expectedReadBack(const SongResult& original) {
    ExpectedReadBack expected;
    const Song& song = original.song;
    Song readBack;
    readBack.orders = song.orders;
    readBack.loopPosition = song.loopPosition;
    std::map<std::uint32_t, const PatternBlock*> nameable;
    std::uint32_t unnameable = 0;
    for (const PatternBlock& block : song.blocks) {
        if (block.index < kNameablePatterns)
            nameable[block.index] = &block;
        else
            ++unnameable;
    }
    // The 100 in the message is hexadecimal, for 256.
    if (unnameable > 0)
        expected.reasons.push_back(std::to_string(unnameable) +
                                   " patterns numbered 100 and up are left out: no order entry can name them");
    // A number without a block is stored empty, at the speed modbake gives a
    // missing pattern: the one after the last stored pattern.
    std::uint32_t fillerTempoByte = original.header.defaultTempo + 1u;
    // With patternCount 3, block 2 sets the filler's speed; the header's tempo plus one, 7 for a
    // speed of 6, stays when no such block exists.
    if (original.header.patternCount > 0) {
        for (const PatternBlock& block : song.blocks)
            if (block.index == original.header.patternCount - 1u) fillerTempoByte = block.tempoByte;
    }
    // Blocks 0 and 2 give 3 here, so number 1 gets a filler, while numbers past the last block get
    // none.
    const std::uint32_t highest = nameable.empty() ? 0 : nameable.rbegin()->first + 1;
    for (std::uint32_t number = 0; number < highest; ++number) {
        PatternBlock block;
        block.index = number;
        // Taken before this block's bytes are appended, so that it marks where they start.
        block.firstRowByte = readBack.rowBytes.size();
        const auto found = nameable.find(number);
        if (found == nameable.end()) {
            expected.reasons.push_back("pattern " + hex(number) +
                                       " is stored in the preview, empty, since XM stores patterns without a gap");
            block.rowCount = kMissingRows;
            block.tempoByte = static_cast<std::uint32_t>(previewSpeed(fillerTempoByte)) + 1;
            // Two bytes a row, one for each tone, 128 zeros in all.
            readBack.rowBytes.resize(readBack.rowBytes.size() + 2 * std::size_t{kMissingRows}, 0);
        } else {
            const PatternBlock& stored = *found->second;
            block.rowCount = stored.rowCount;
            const std::span<const std::uint8_t> tone1 = song.tone1(stored);
            const std::span<const std::uint8_t> tone2 = song.tone2(stored);
            readBack.rowBytes.insert(readBack.rowBytes.end(), tone1.begin(), tone1.end());
            readBack.rowBytes.insert(readBack.rowBytes.end(), tone2.begin(), tone2.end());
            // Back from speed to byte: 7 stays 7 and 32 stays 32, which need no reason, but 1
            // becomes 2 and 33 becomes 32.
            block.tempoByte = static_cast<std::uint32_t>(previewSpeed(stored.tempoByte)) + 1;
            if (block.tempoByte != stored.tempoByte) {
                // The low byte picks the wording. From 2 to 32 it gives a speed the preview can
                // hold, so the difference must lie in higher bits, as when 0x107 becomes 7.
                const std::uint32_t assembled = stored.tempoByte & 0xFF;
                expected.reasons.push_back(
                    "pattern " + hex(number) + " has tempo byte " + hex(stored.tempoByte) +
                    (assembled == 1 ? ", speed 0: the preview has F01, since FT2 stops the song at F00"
                     : assembled == 0 || assembled > 32
                         ? ", speed 32 or more: the preview has F1F, since F20 and up set the BPM"
                         : ", past a byte: the preview has the speed of its low byte, which the assembler keeps"));
            }
        }
        readBack.blocks.push_back(block);
    }
    std::ostringstream text;
    writeSong(text, readBack);
    expected.songSource = text.str();
    return expected;
}

// modbake on the preview writes the module's own song source, byte for
// byte, except where the preview cannot carry it, each place with why.
std::string checkReadBack(const Bytes& module) {
    const SongResult original = convertModule(ByteView(module.data(), module.size()));
    if (original.error) return "";
    const ExpectedReadBack expected = expectedReadBack(original);
    const Bytes preview = playerModuleInMemory(module);
    const SongResult readBack = convertModule(ByteView(preview.data(), preview.size()));
    EXPECT_FALSE(readBack.error) << "modbake refuses the preview";
    std::ostringstream text;
    writeSong(text, readBack.song);
    EXPECT_EQ(text.str(), expected.songSource);
    // With no exception named, the text must equal the original's own; this also tests
    // expectedReadBack, which rebuilt that text block by block.
    if (expected.reasons.empty()) {
        std::ostringstream own;
        writeSong(own, original.song);
        EXPECT_EQ(text.str(), own.str()) << "not the module's own song source";
    }
    std::string reasons;
    for (const std::string& reason : expected.reasons) reasons += reason + "; ";
    return reasons;
}

// The report of the preview finds no kind of difference: the player plays
// it as written, or plays nothing where it plays nothing of the original.
void checkReportOfPreview(const Bytes& module) {
    const auto original = factsOf(module);
    if (original->converted.error) return;
    const auto preview = factsOf(playerModuleInMemory(module));
    // ASSERT leaves this function at once, since facts are gathered only for a converted module.
    ASSERT_FALSE(preview->converted.error);
    std::string kinds;
    for (const report::KindFacts& kind : preview->facts.kinds) kinds += report::kindName(kind.kind) + "; ";
    EXPECT_EQ(kinds, "");
    EXPECT_EQ(preview->facts.verdict, original->facts.verdict == report::Verdict::PlaysNothing
                                          ? report::Verdict::PlaysNothing
                                          : report::Verdict::AsWritten);
}

}  // namespace modbake::fixture
