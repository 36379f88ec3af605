// Writes the fuzzer's seed corpus from the test fixtures: every whole song of
// the tests in packed and unpacked form, the truncation sweep's module, and
// the old layouts of versions 1.02 and 1.03; and small modules that declare
// the most channels a module can and hold a few bytes of data, whose patterns
// must cost what their data hold, not their rows times their channels.
//   make_seed_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/sample_modules.h"
#include "support/xm_builder.h"

namespace {

using modbake::fixture::Bytes;
using modbake::fixture::PatternSpec;
using modbake::fixture::XmBuilder;

// `patterns` patterns of 256 rows, each of `data`, in a module of 65535
// channels whose header holds one order position: a few bytes a pattern.
Bytes wideModule(std::uint16_t patterns, const Bytes& data) {
    constexpr std::uint16_t kMostChannels = 0xFFFF;
    constexpr std::uint32_t kOnePositionHeader = 21;
    XmBuilder xm;
    xm.channels = kMostChannels;
    xm.headerSize = kOnePositionHeader;
    PatternSpec pattern = modbake::fixture::rowsOf(256);
    pattern.rawData = data;
    xm.patterns.assign(patterns, pattern);
    return xm.build();
}

bool writeSeed(const std::string& directory, const std::string& name, const modbake::fixture::Bytes& bytes) {
    std::ofstream file(directory + "/" + name + ".xm", std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace modbake::fixture;
    if (argc != 2) {
        std::printf("usage: make_seed_corpus DIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    std::filesystem::create_directories(directory);
    bool written = true;
    for (const auto& [name, bytes] : fuzzSeeds()) written &= writeSeed(directory, name, bytes);
    // An empty entry; a tone on channel 1 and a speed effect; a key off and
    // an entry cut short.
    const Bytes empty = {0x80};
    const Bytes toneAndSpeed = {0x83, 30, 1, 0x98, 15, 3};
    const Bytes cutShort = {0x81, 97, 0x83, 30};
    written &= writeSeed(directory, "wide_one_pattern", wideModule(1, empty));
    written &= writeSeed(directory, "wide_100_patterns", wideModule(100, empty));
    written &= writeSeed(directory, "wide_tone_and_speed", wideModule(4, toneAndSpeed));
    written &= writeSeed(directory, "wide_cut_short", wideModule(2, cutShort));
    return written ? 0 : 1;
}
