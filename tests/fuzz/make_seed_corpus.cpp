// Writes the fuzzer's seed corpus from the test fixtures: every whole song of
// the tests in packed and unpacked form, the truncation sweep's module, and
// the old layouts of versions 1.02 and 1.03.
//   make_seed_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/sample_modules.h"

namespace {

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
    return written ? 0 : 1;
}
