// Writes the fuzzer's seed corpus: small valid modules from the fixture
// builder, each in packed and unpacked form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xm_builder.h"

using namespace modbake::fixture;

namespace {

std::vector<std::pair<std::string, XmBuilder>> seeds() {
    std::vector<std::pair<std::string, XmBuilder>> list;

    XmBuilder song;
    song.orders = {0, 1, 0};
    song.restart = 1;
    song.patterns = {rowsOf(16), rowsOf(20)};
    song.patterns[0].set(0, 0, tone(25)).set(0, 1, tone(49)).set(8, 0, keyOff(1)).set(8, 1, tone(60, 2));
    song.patterns[1].set(0, 0, speed(3)).set(0, 1, tone(37)).set(16, 1, keyOff());
    list.emplace_back("song", song);

    XmBuilder drums;
    drums.channels = 4;
    drums.patterns = {rowsOf(8)};
    for (int row = 0; row < 8; ++row) drums.patterns[0].set(row, 2 + row % 2, tone(static_cast<std::uint8_t>(49 + row), 2));
    drums.patterns[0].set(3, 0, tone(80)).set(5, 1, speed(0));
    list.emplace_back("drums", drums);

    XmBuilder odd;
    odd.orders = {0, 5, 0x1c};
    odd.restart = 7;
    odd.defaultTempo = 300;
    odd.patterns = {rowsOf(4), emptyData(64)};
    odd.patterns[0].headerLength = 11;
    odd.patterns[0].set(1, 0, tone(24)).set(2, 1, tone(70));
    list.emplace_back("odd", odd);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: make_seed_corpus DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const auto& [name, xm] : seeds()) {
        for (const Packing packing : {Packing::Packed, Packing::Unpacked}) {
            const Bytes bytes = xm.build(packing);
            const std::string path =
                std::string(argv[1]) + "/" + name + (packing == Packing::Packed ? "-packed.xm" : "-unpacked.xm");
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!file) return 1;
        }
    }
    return 0;
}
