/*
 * Describes fixed songs as XmBuilder values and turns them into named module bytes. The lists
 * build on each other: wholeSongs feeds endToEndModules, which feeds fuzzSeeds, so a song added to
 * the first reaches all three.
 */
#include "support/sample_modules.h"

namespace modbake::fixture {

XmBuilder smallModule() {
    XmBuilder xm;
    xm.orders = {0};
    xm.patterns = {rowsOf(2)};
    xm.patterns[0].set(0, 0, tone(30));
    return xm;
}

XmBuilder threePositionSong() {
    XmBuilder xm;
    xm.orders = {0, 1, 0};
    // The restart is an index into the orders, not a pattern number: the song comes back to its
    // second position.
    xm.restart = 1;
    xm.patterns = {rowsOf(16), rowsOf(20)};
    xm.patterns[0]
        .set(0, 0, tone(25))
        .set(0, 1, tone(49))
        .set(4, 0, tone(27))
        .set(8, 0, keyOff(1))
        .set(8, 1, tone(60, 2))
        .set(12, 1, tone(52));
    xm.patterns[1].set(0, 0, speed(3)).set(0, 1, tone(37)).set(3, 0, tone(30)).set(16, 1, keyOff());
    return xm;
}

XmBuilder fourChannelPattern() {
    XmBuilder xm;
    xm.channels = 4;
    xm.patterns = {rowsOf(16)};
    xm.patterns[0]
        .set(0, 0, tone(25))
        .set(0, 1, tone(37))
        .set(0, 2, tone(49, 2))
        .set(2, 0, keyOff())
        .set(2, 3, tone(60, 2))
        .set(3, 0, tone(80))
        .set(3, 1, tone(40, 3))
        .set(4, 1, tone(70))
        .set(4, 2, tone(53, 2))
        .set(4, 3, tone(56, 2))
        .set(5, 0, speed(3));
    return xm;
}

namespace {

XmBuilder fullPatterns() {
    XmBuilder xm;
    xm.channels = 5;
    xm.orders = {1, 0, 1};
    xm.restart = 2;
    xm.patterns = {rowsOf(256), rowsOf(33)};
    // Notes run from 24 to 70 on channels 0 and 1, while the other pattern keeps to channels 2 to
    // 4, so the two share no channel.
    for (int row = 0; row < 256; row += 5)
        xm.patterns[0].set(row, row % 2, tone(static_cast<std::uint8_t>(24 + row % 47)));
    for (int row = 0; row < 33; ++row)
        xm.patterns[1].set(row, 2 + row % 3, tone(static_cast<std::uint8_t>(49 + row % 12), 2));
    // Must follow the loop: row 32 falls on channel 4 there too (2 + 32 % 3), and set replaces the
    // whole entry, so the last row holds a speed and no note.
    xm.patterns[1].set(32, 4, speed(1));
    return xm;
}

XmBuilder oddModule() {
    XmBuilder xm;
    // Only patterns 0 and 1 are stored, so three of the four orders name a missing one. The
    // restart of 9 lies past those four orders.
    xm.orders = {0x1c, 0, 3, 0x1c};
    xm.restart = 9;
    xm.defaultTempo = 300;
    xm.patterns = {rowsOf(4), emptyData(64)};
    // Two bytes more than the usual 9, which a reader must skip to find the data.
    xm.patterns[0].headerLength = 11;
    xm.patterns[0].set(1, 0, tone(24)).set(2, 1, tone(71));
    return xm;
}

}  // namespace

std::vector<WholeSong> wholeSongs() {
    return {
        {"small", smallModule()},
        {"three_positions", threePositionSong()},
        {"four_channels", fourChannelPattern()},
        {"full_patterns", fullPatterns()},
        {"odd", oddModule()},
    };
}

std::vector<std::pair<std::string, Bytes>> endToEndModules() {
    std::vector<std::pair<std::string, Bytes>> list;
    for (const auto& [name, xm] : wholeSongs()) {
        list.emplace_back(name + "_packed", xm.build(Packing::Packed));
        list.emplace_back(name + "_unpacked", xm.build(Packing::Unpacked));
    }
    return list;
}

Bytes sweepModule(Packing packing) {
    XmBuilder xm;
    xm.channels = 3;
    xm.orders = {0, 1, 0};
    xm.restart = 1;
    xm.patterns = {rowsOf(6), rowsOf(3)};
    xm.patterns[0].set(0, 0, tone(30)).set(1, 2, tone(49, 2)).set(4, 1, speed(4));
    xm.patterns[1].set(2, 1, tone(70)).set(2, 0, keyOff());
    Bytes bytes = xm.build(packing);
    // Added after the build, so the offsets of everything before the tail are unchanged and the
    // module proper ends kSweepTrailingBytes before the end.
    bytes.resize(bytes.size() + kSweepTrailingBytes, 0x5A);
    return bytes;
}

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds = endToEndModules();
    seeds.emplace_back("sweep", sweepModule(Packing::Packed));
    for (const std::uint16_t version : {0x0102, 0x0103}) {
        XmBuilder xm = threePositionSong();
        xm.version = version;
        // The 29-byte header ends right after the sample count, so it has no sample header size,
        // and with 0 samples nothing follows it.
        xm.instruments = {{263, 1}, {29, 0}, {263, 2}};
        seeds.emplace_back("version_" + std::to_string(version), xm.build());
    }
    return seeds;
}

}  // namespace modbake::fixture
