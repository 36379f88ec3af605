/*
 * Reads, compares and, on request, rewrites the stored texts, in binary mode so that line ends
 * count as they are.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace modbake::fixture {
namespace {

std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(MODBAKE_SOURCE_DIR) / "tests" / "golden" / name;
}

// Only the exact value 1 turns rewriting on; 0 or an empty value leaves it off.
bool updating() {
    const char* value = std::getenv("MODBAKE_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

}  // namespace

// A file that cannot be opened gives an empty string.
std::string golden(const std::string& name) {
    std::ifstream file(goldenPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string compareWithGolden(const std::string& name, const std::string& actual) {
    if (updating()) {
        std::ofstream file(goldenPath(name), std::ios::binary);
        file << actual;
        return file ? "" : "could not rewrite " + goldenPath(name).string();
    }
    // Tested apart, because golden would return an empty text for a missing file and an empty
    // output would then match it.
    if (!std::filesystem::exists(goldenPath(name)))
        return "no golden file " + name + " (MODBAKE_UPDATE_GOLDEN=1 writes it)";
    const std::string expected = golden(name);
    if (expected == actual) return "";
    // When one text is the start of the other, this stops at the shorter length and that side is
    // quoted as empty.
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const std::size_t line = static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + at, '\n')) + 1;
    return name + " differs from line " + std::to_string(line) + ": expected \"" + expected.substr(at, 40) +
           "\", got \"" + actual.substr(at, 40) + "\"";
}

}  // namespace modbake::fixture
