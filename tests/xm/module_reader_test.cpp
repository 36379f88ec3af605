/*
 * Checks how a stored module is read, from the whole file down to single bytes, by handing bytes
 * in memory to the reader and comparing what comes back. A large table pairs changed modules with
 * the exact error text or "ok"; the helpers that make them nest, so a description can be edited,
 * built, patched and then cut. Separate tests pin the header fields and the positions of patterns.
 * EntryReader and ByteCursor are also driven directly, which shows that a read past the end stays
 * failed.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "programs/shared/messages.h"
#include "support/in_memory.h"
#include "support/xm_builder.h"
#include "xm/module_reader.h"

namespace modbake {
namespace {

using fixture::Bytes;
using fixture::PatternSpec;
using fixture::XmBuilder;

// Folds success and failure into one string, so a single table column can hold either. The failure
// text is whatever errorLine makes, so expected strings need its "Error: " prefix and its closing
// newline.
std::string checkText(const Bytes& bytes) {
    const fixture::HandedModule result = fixture::readInMemory(bytes);
    return result.error ? errorLine(*result.error) : "ok";
}

// The base of most cases. Its two order positions set the smallest header size that passes: 20
// fixed bytes plus 2, so 22. With the ordinary header size of 276, pattern 0 starts at 60 + 276 =
// 336.
XmBuilder twoPatternModule() {
    XmBuilder xm;
    xm.orders = {0, 1};
    xm.patterns = {fixture::rowsOf(4), fixture::rowsOf(8)};
    xm.patterns[0].set(0, 0, fixture::tone(30));
    return xm;
}

// A module of an early version, with instruments before its patterns.
XmBuilder oldLayout(std::uint16_t version) {
    XmBuilder xm = twoPatternModule();
    xm.version = version;
    // Each pair is a header size and a number of samples. By the layout's rules the first
    // instrument covers 263 + 2 x 40 = 343 bytes, from 336 to 679, and the second 263 + 40 = 303,
    // so the patterns start at 982. Different sample counts make the two lengths differ.
    xm.instruments = {{263, 2}, {263, 1}};
    return xm;
}

// Each case's module is made when the case runs, from a base module changed
// in one way by the helpers below.
using MakeModule = std::function<Bytes()>;
using Edit = std::function<void(XmBuilder&)>;
using Patch = std::function<void(Bytes&)>;

// The module as described.
MakeModule built(XmBuilder xm) {
    return [xm = std::move(xm)] { return xm.build(); };
}

// The module with its description changed before it is built.
MakeModule edited(XmBuilder xm, Edit edit) {
    return [xm = std::move(xm), edit = std::move(edit)] {
        // The lambda is not mutable, so its captured description is const. Editing a copy also
        // means that every call starts from the same base and gives the same module.
        XmBuilder changed = xm;
        edit(changed);
        return changed.build();
    };
}
// The same with two changes, made in order.
MakeModule edited(XmBuilder xm, Edit first, Edit second) {
    // Joins both changes into one Edit and passes it to the overload above. The second change sees
    // the result of the first, so it can override a field the first one affects.
    return edited(std::move(xm), [first = std::move(first), second = std::move(second)](XmBuilder& changed) {
        first(changed);
        second(changed);
    });
}

// The module with some of its built bytes changed.
MakeModule patched(MakeModule module, Patch patch) {
    // Works on finished bytes, so a field can be made to disagree with the rest of the module.
    // Editing the description instead moves what follows: a header size of 300 set there puts
    // pattern 0 at 360, while a patched header size moves nothing.
    return [module = std::move(module), patch = std::move(patch)] {
        Bytes bytes = module();
        patch(bytes);
        return bytes;
    };
}
MakeModule patched(XmBuilder xm, Patch patch) { return patched(built(std::move(xm)), std::move(patch)); }

// The module's first `size` bytes.
MakeModule cutAt(MakeModule module, std::size_t size) {
    // The size must not exceed the module's own, since resize would then lengthen it with zero
    // bytes instead of cutting it.
    return patched(std::move(module), [size](Bytes& bytes) { bytes.resize(size); });
}
MakeModule cutAt(XmBuilder xm, std::size_t size) { return cutAt(built(std::move(xm)), size); }

// The module up to `kept` bytes into stored pattern `index`.
MakeModule cutInPattern(XmBuilder xm, std::size_t index, std::size_t kept) {
    // The offset is worked out from the whole module before resize shortens it. For a nine-byte
    // pattern header, keeping 3 bytes ends inside the four-byte header length, and keeping 8 loses
    // only the last byte of the data size.
    return patched(std::move(xm), [=](Bytes& bytes) { bytes.resize(fixture::patternOffset(bytes, index) + kept); });
}

// The module without its last byte.
MakeModule lastByteCut(MakeModule module) {
    // Needs a module of at least one byte, because pop_back on an empty container is undefined.
    return patched(std::move(module), [](Bytes& bytes) { bytes.pop_back(); });
}
MakeModule lastByteCut(XmBuilder xm) { return lastByteCut(built(std::move(xm))); }

// Where the patches below write, in the modules the builder makes.
constexpr std::size_t kHeaderSizeAt = 60;
// Patching this count lets it differ from the instruments stored. With a count of 3 over two
// stored ones, the case also drops the patterns, whose bytes would otherwise be there to read as
// instrument 02. From version 0x0104 a count of 40 still passes, as the patterns come first.
constexpr std::size_t kInstrumentCountAt = 72;
// The cut at 336 + 263 + 39 = 638 keeps the whole first instrument header but leaves its first
// 40-byte sample header one byte short.
constexpr std::size_t kFirstInstrumentAt = 336;  // in an old layout, after a header of 276 bytes

// Edits and patches that several cases share.
void noPatterns(XmBuilder& xm) { xm.patterns.clear(); }
void oneChannel(XmBuilder& xm) { xm.channels = 1; }
void longSong(XmBuilder& xm) { xm.orders.assign(300, 1); }  // more order positions than a standard header holds
// The largest value the field can hold. Added to offset 60 in 32 bits it would wrap to 59, a place
// inside the file, so the truncation error expected for it also checks the reader's arithmetic.
void hugeHeaderSize(Bytes& bytes) { fixture::putU32(bytes, kHeaderSizeAt, 0xFFFFFFFF); }

// One row of the table. The name becomes part of the test's name, so it must be unique in the
// table and use only letters, digits and underscores.
struct CheckCase {
    const char* name;
    MakeModule make;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ModuleCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ModuleCheck, ReportsTheFirstFailure) { EXPECT_EQ(checkText(GetParam().make()), GetParam().expected); }

// One error is reported per module, so two faults in one module show which check comes first. With
// song length 0 and one channel, the song length wins. A file cut at 66 bytes ends right after the
// song length, yet its 0 is reported and not the cut; at 70 bytes the same holds for the channel
// count. The order list needs 20 bytes plus one per position: for two positions 21 fails and 22
// passes, and for 300 positions, which need 320, 276 fails.
const CheckCase kCheckCases[] = {
    {"valid", built(twoPatternModule()), "ok"},
    {"lower_case_id", patched(twoPatternModule(), [](Bytes& b) { b[0] = 'e'; }), "Error: Not XM module\n"},
    {"no_blank_after_colon", patched(twoPatternModule(), [](Bytes& b) { b[16] = '_'; }), "Error: Not XM module\n"},
    {"shorter_than_id", cutAt(twoPatternModule(), 16), "Error: Not XM module\n"},
    {"empty_file", [] { return Bytes{}; }, "Error: Not XM module\n"},
    {"only_the_id", cutAt(twoPatternModule(), 17), "Error: Module is truncated in its header\n"},
    {"song_length_0_before_one_channel",
     edited(twoPatternModule(), oneChannel, [](XmBuilder& xm) { xm.songLength = 0; }),
     "Error: Module should have at least one order position\n"},
    {"song_length_0_in_a_cut_header", cutAt(edited(twoPatternModule(), [](XmBuilder& xm) { xm.songLength = 0; }), 66),
     "Error: Module should have at least one order position\n"},
    {"channel_count_cut_off", cutAt(twoPatternModule(), 69), "Error: Module is truncated in its header\n"},
    {"one_channel", edited(twoPatternModule(), oneChannel), "Error: Module should have at least two channels\n"},
    {"no_channels_in_a_cut_header", cutAt(edited(twoPatternModule(), [](XmBuilder& xm) { xm.channels = 0; }), 70),
     "Error: Module should have at least two channels\n"},
    {"default_tempo_cut_off", cutAt(twoPatternModule(), 77), "Error: Module is truncated in its header\n"},
    {"header_too_small_for_order_list", edited(twoPatternModule(), [](XmBuilder& xm) { xm.headerSize = 21; }),
     "Error: Header size 21 is too small for 2 order positions\n"},
    {"header_size_below_fixed_part", edited(twoPatternModule(), [](XmBuilder& xm) { xm.headerSize = 4; }),
     "Error: Header size 4 is too small for 2 order positions\n"},
    {"header_exactly_holds_order_list", edited(twoPatternModule(), [](XmBuilder& xm) { xm.headerSize = 22; }), "ok"},
    {"long_song_in_extended_header", edited(twoPatternModule(), longSong), "ok"},
    {"long_song_in_standard_header", edited(twoPatternModule(), longSong, [](XmBuilder& xm) { xm.headerSize = 276; }),
     "Error: Header size 276 is too small for 300 order positions\n"},
    {"order_table_cut_off", cutAt(edited(twoPatternModule(), noPatterns), 81),
     "Error: Module is truncated in its order table\n"},
    {"no_patterns_huge_header_size", patched(edited(twoPatternModule(), noPatterns), hugeHeaderSize),
     "Error: Module is truncated in its header\n"},
    {"huge_header_size", patched(twoPatternModule(), hugeHeaderSize), "Error: Module is truncated in its header\n"},
    {"more_patterns_than_stored", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patternCount = 3; }),
     "Error: Module is truncated in pattern 02\n"},
    {"pattern_header_length_cut_off", cutInPattern(twoPatternModule(), 1, 3),
     "Error: Module is truncated in pattern 01\n"},
    {"pattern_header_length_8", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].headerLength = 8; }),
     "Error: Pattern 01 has a header length of 8, it must be at least 9\n"},
    {"pattern_header_length_0", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[0].headerLength = 0; }),
     "Error: Pattern 00 has a header length of 0, it must be at least 9\n"},
    {"pattern_header_cut_off", cutInPattern(twoPatternModule(), 1, 8), "Error: Module is truncated in pattern 01\n"},
    {"pattern_header_length_huge",
     patched(twoPatternModule(), [](Bytes& b) { fixture::putU32(b, fixture::patternOffset(b, 0), 0xFFFFFFFF); }),
     "Error: Module is truncated in pattern 00\n"},
    {"rows_257", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].rows = 257; }),
     "Error: Pattern 01 has 257 rows, more than 256\n"},
    {"rows_0", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].rows = 0; }),
     "Error: Pattern 01 has no rows\n"},
    {"file_of_78_bytes_with_one_order_position", cutAt(twoPatternModule(), 78),
     "Error: Module is truncated in its order table\n"},
    {"file_of_79_bytes_with_one_order_position",
     cutAt(edited(twoPatternModule(), [](XmBuilder& xm) { xm.orders = {0}; }), 79),
     "Error: Module is truncated in its order table\n"},
    {"ends_inside_the_declared_header_without_patterns", cutAt(edited(twoPatternModule(), noPatterns), 300),
     "Error: Module is truncated in its header\n"},
    {"ends_inside_the_declared_header_with_patterns", cutAt(twoPatternModule(), 335),
     "Error: Module is truncated in its header\n"},
    {"old_layout_1_03", built(oldLayout(0x0103)), "ok"},
    {"old_layout_1_02", built(oldLayout(0x0102)), "ok"},
    {"old_layout_version_0", built(oldLayout(0x0000)), "ok"},
    {"instrument_header_size_28", edited(oldLayout(0x0103), [](XmBuilder& xm) { xm.instruments[1].headerSize = 28; }),
     "Error: Instrument 01 has a header size of 28, it must be at least 29\n"},
    {"instrument_header_size_29",
     edited(oldLayout(0x0103), [](XmBuilder& xm) { xm.instruments[1] = {.headerSize = 29, .samples = 0}; }), "ok"},
    {"instrument_count_past_the_stored_ones",
     patched(edited(oldLayout(0x0103), noPatterns), [](Bytes& b) { fixture::putU16(b, kInstrumentCountAt, 3); }),
     "Error: Module is truncated in instrument 02\n"},
    {"instrument_header_size_huge",
     patched(oldLayout(0x0103), [](Bytes& b) { fixture::putU32(b, kFirstInstrumentAt, 0xFFFFFFFF); }),
     "Error: Module is truncated in instrument 00\n"},
    {"sample_headers_cut_off", cutAt(oldLayout(0x0103), kFirstInstrumentAt + 263 + 39),
     "Error: Module is truncated in instrument 00\n"},
    {"instruments_ignored_from_1_04",
     patched(twoPatternModule(), [](Bytes& b) { fixture::putU16(b, kInstrumentCountAt, 40); }), "ok"},
    {"short_pattern_header_length_7", edited(oldLayout(0x0102), [](XmBuilder& xm) { xm.patterns[1].headerLength = 7; }),
     "Error: Pattern 01 has a header length of 7, it must be at least 8\n"},
    // Pattern 01 stores no data, so its header holds the byte cut.
    {"short_pattern_header_cut_off",
     lastByteCut(edited(oldLayout(0x0102), [](XmBuilder& xm) { xm.patterns[1] = fixture::emptyData(1); })),
     "Error: Module is truncated in pattern 01\n"},
    {"rows_256", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].rows = 256; }), "ok"},
    {"data_runs_past_the_end", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].packedSize = 0xFFFF; }),
     "Error: Module is truncated in pattern 01\n"},
    {"data_one_byte_short", lastByteCut(twoPatternModule()), "Error: Module is truncated in pattern 01\n"},
    {"empty_pattern_data", edited(twoPatternModule(), [](XmBuilder& xm) { xm.patterns[1].rawData = Bytes{}; }), "ok"},
    {"trailing_bytes_ignored", patched(twoPatternModule(), [](Bytes& b) { b.resize(b.size() + 100, 0xEE); }), "ok"},
};

// The generator names each test after its case instead of its index, as in
// Cases/ModuleCheck.ReportsTheFirstFailure/valid, so adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleCheck, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names as a module may store them: bytes of any value, and a zero that does
// not end the name. The module name fills all its bytes; the tracker name is
// padded with spaces. Each name's neighbours differ from its ends (the 0x1A
// after the module name, the version after the tracker name), so a name read
// a byte off shows.
constexpr std::size_t kNameBytes = 20;
// The name fills bytes 17 to 36, and the separator at 37 is not part of it.
constexpr std::size_t kModuleNameAt = 17;
constexpr std::size_t kTrackerNameAt = 38;
// The zero is the fourth byte, so code that treated the name as a C string would keep three bytes
// of the twenty.
constexpr std::array<std::uint8_t, kNameBytes> kStoredModuleName = {
    'S', 0xFC, 'd', 0x00, 'w', 'i', 'n', 'd', ' ', 0xFF, 0x80, 0x01, 'n', 'a', 'm', 'e', ' ', 'e', 'n', 'd'};
// Thirteen bytes followed by seven spaces. The test compares all twenty, so the padding has to
// come back untrimmed.
constexpr std::array<std::uint8_t, kNameBytes> kStoredTrackerName = {
    'T', 'r', 'a', 'c', 'k', 0x00, 0x00, 0xC3, 0xA9, '2', '.', '0', 0x7F, ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The song length, restart position, channel count and pattern count are 3, 2, 9 and 4, all
// different, so fields read from each other's places would show. The two bytes of 0x1234 differ as
// well, which shows their order.
TEST(ModuleHeader, ReadsItsFields) {
    XmBuilder xm;
    xm.orders = {3, 1, 2};
    xm.restart = 2;
    xm.channels = 9;
    xm.defaultTempo = 0x1234;
    xm.patterns.resize(4);
    Bytes bytes = xm.build();
    // The names are written over the built bytes, so they reach the reader exactly as listed.
    std::copy(kStoredModuleName.begin(), kStoredModuleName.end(), bytes.begin() + kModuleNameAt);
    std::copy(kStoredTrackerName.begin(), kStoredTrackerName.end(), bytes.begin() + kTrackerNameAt);
    // ByteView is a span and owns nothing, so `bytes` has to outlive the source and must not be
    // resized while it is in use.
    MemorySource source(ByteView(bytes.data(), bytes.size()));
    const HeaderResult result = readModuleHeader(source);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.header.songLength, 3);
    EXPECT_EQ(result.header.restartPosition, 2);
    EXPECT_EQ(result.header.channelCount, 9);
    EXPECT_EQ(result.header.patternCount, 4);
    EXPECT_EQ(result.header.defaultTempo, 0x1234);
    EXPECT_EQ(result.header.headerSize, 276u);
    EXPECT_EQ(result.header.version, 0x0104);
    EXPECT_EQ(result.orders, (std::vector<std::uint8_t>{3, 1, 2}));
    EXPECT_EQ(result.header.moduleName, kStoredModuleName);
    EXPECT_EQ(result.header.trackerName, kStoredTrackerName);
}

// Both sizes differ from the ordinary 276 and 9, so a reader that assumed either one would look
// for the patterns in the wrong place.
TEST(ModuleLayout, PatternsFollowTheHeaderSizeAndHeaderLengths) {
    XmBuilder xm;
    xm.headerSize = 300;  // pattern 0 at 360, not 336
    xm.patterns = {[] {
                       PatternSpec p = fixture::rowsOf(3);
                       p.headerLength = 11;
                       return p;
                   }(),
                   fixture::rowsOf(5)};
    const Bytes bytes = xm.build();
    const fixture::HandedModule result = fixture::readInMemory(bytes);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.patterns.size(), 2u);
    const fixture::HandedPattern& first = result.patterns[0];
    // The offset is that of the pattern's data, not of its header: 360 + 11 = 371.
    EXPECT_EQ(first.offset, 360 + 11);
    EXPECT_EQ(first.rowCount, 3);
    EXPECT_EQ(first.data.size(), 6u);  // 3 rows x 2 empty packed entries
    const fixture::HandedPattern& second = result.patterns[1];
    // Pattern 0's six data bytes end at 377, where pattern 1's header starts; nine bytes later its
    // data start at 386.
    EXPECT_EQ(second.offset, 360 + 11 + 6 + 9);
    EXPECT_EQ(second.rowCount, 5);
}

// One stored entry with the bytes behind it. In packed_volume, 0x86 has the bits for instrument
// and volume, so the entry is three bytes long, with 5 and 0x40 as its fields. The next entry then
// starts at 0x82 and holds instrument 9.
struct EntryCase {
    const char* name;
    Bytes bytes;
    PatternEntry expected;
    bool failed;         // the entry runs past the end of the data
    PatternEntry after;  // the entry that follows it, from the bytes after it
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class DecodeEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DecodeEntry, DecodesFieldsAndLength) {
    const EntryCase& c = GetParam();
    EntryReader entries(ByteView(c.bytes.data(), c.bytes.size()));
    // PatternEntry has no equality operator, and comparing field by field also names the field
    // that differs.
    const auto expectEntry = [](const PatternEntry& entry, const PatternEntry& expected) {
        EXPECT_EQ(entry.note, expected.note);
        EXPECT_EQ(entry.instrument, expected.instrument);
        EXPECT_EQ(entry.volume, expected.volume);
        EXPECT_EQ(entry.effectType, expected.effectType);
        EXPECT_EQ(entry.effectParameter, expected.effectParameter);
    };
    expectEntry(entries.next(), c.expected);
    // Has to come before the second read. Where the data end with the first entry, as in
    // packed_note_only, that second read sets the failure flag itself.
    EXPECT_EQ(entries.failed(), c.failed);
    // The entry's length shows in where the next one starts.
    expectEntry(entries.next(), c.after);
}

// Entries as {note, instrument, volume, effect type, effect parameter}.
const EntryCase kEntryCases[] = {
    {"packed_empty", {0x80, 0x81, 0x11}, {}, false, {0x11, 0, 0, 0, 0}},
    {"packed_all_fields", {0x9F, 49, 2, 0x40, 15, 3, 0x81, 7}, {49, 2, 0x40, 15, 3}, false, {7, 0, 0, 0, 0}},
    {"packed_note_only", {0x81, 97}, {97, 0, 0, 0, 0}, false, {}},
    {"packed_volume", {0x86, 5, 0x40, 0x82, 9}, {0, 5, 0x40, 0, 0}, false, {0, 9, 0, 0, 0}},
    {"packed_effect_without_parameter", {0x88, 15}, {0, 0, 0, 15, 0}, false, {}},
    {"packed_bits_5_and_6_ignored", {0xE1, 30, 0x81, 31}, {30, 0, 0, 0, 0}, false, {31, 0, 0, 0, 0}},
    {"unpacked", {25, 1, 0x40, 15, 31, 0x81, 0x99}, {25, 1, 0x40, 15, 31}, false, {0x99, 0, 0, 0, 0}},
    {"unpacked_note_127", {127, 0, 0, 0, 0}, {127, 0, 0, 0, 0}, false, {}},
    {"unpacked_zero", {0, 0, 0, 0, 0, 0x81, 3}, {}, false, {3, 0, 0, 0, 0}},
    {"packed_runs_past_end", {0x9F, 49, 2, 0x40}, {}, true, {}},
    // One byte short of its declared fields: decoding it from the byte past
    // the data would give a drum and a tempo from outside the pattern.
    {"packed_one_byte_short", {0x9B, 49, 2, 15}, {}, true, {}},
    {"empty_entry_last", {0x81, 30, 0x80}, {30, 0, 0, 0, 0}, false, {}},
    {"unpacked_runs_past_end", {25, 1, 0x40}, {}, true, {}},
    {"nothing_left", {}, {}, true, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test that shares only its name with the parameterised suite. Flag byte 0x9F announces
// five fields, so the entry needs six bytes and has four.
TEST(DecodeEntry, EntriesAfterAFailedOneStayEmpty) {
    const Bytes bytes = {0x9F, 49, 2, 0x81};  // cut short; the bytes left look like an entry
    EntryReader entries(ByteView(bytes.data(), bytes.size()));
    // This call fails and moves the reader to the end of the data, so the next one finds nothing
    // left and never looks at 0x81.
    entries.next();
    EXPECT_EQ(entries.next().note, 0);
    EXPECT_TRUE(entries.failed());
}

// The first two reads take six of the seven bytes, least significant byte first: 0x34, 0x12 gives
// 0x1234. The last byte is 0xFF, not zero, so a read that wrongly used it could not pass for the 0
// of a failed one.
TEST(ByteCursor, ReadsLittleEndianAndFailsSticky) {
    const Bytes bytes = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
    ByteCursor cursor(ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(cursor.u16(), 0x1234);
    EXPECT_EQ(cursor.u32(), 0x12345678u);
    EXPECT_EQ(cursor.u16(), 0);  // only one byte left
    EXPECT_TRUE(cursor.failed());
    EXPECT_EQ(cursor.u8(), 0);  // sticky: the byte left is not read either

    // A start beyond the seven bytes is moved back to the end and marked as failed at once. If the
    // position stayed at 100, size minus position would wrap to a huge number and the bounds check
    // would let reads through.
    ByteCursor past(ByteView(bytes.data(), bytes.size()), 100);
    EXPECT_TRUE(past.failed());
    EXPECT_EQ(past.u8(), 0);
}

}  // namespace
}  // namespace modbake
