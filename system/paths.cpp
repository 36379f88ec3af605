/*
 * Works back from the end of the path, on the string alone and without touching the file system.
 * Under Windows rules the name is trimmed first, so that the characters cut afterwards are those
 * of the file really opened.
 */
#include "system/paths.h"

namespace modbake {
namespace {

constexpr std::size_t kReplacedCharacters = 2;
constexpr std::size_t kLongestCharacter = 4;  // bytes of one UTF-8 character
constexpr const char* kLiteralPathPrefix = R"(\\?\)";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The path as Windows opens it: "tune.xm." and "tune.xm " name tune.xm.
std::string asWindowsOpensIt(const std::string& path) {
    if (path.starts_with(kLiteralPathPrefix)) return path;
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '.' || path[end - 1] == ' ')) --end;
    return path.substr(0, end);
}

}  // namespace

bool isSeparator(char c, PathRules rules) {
    if (rules == PathRules::Windows) return c == '/' || c == '\\' || c == ':';
    return c == '/';
}

std::string directoryOf(const std::string& path, PathRules rules) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1], rules)) --end;
    return path.substr(0, end);
}

std::optional<std::string> makeOutputPath(const std::string& inputPath, PathRules rules) {
    const std::string path = rules == PathRules::Windows ? asWindowsOpensIt(inputPath) : inputPath;
    // For "tune.xm" the cut moves from 7 to 6 to 5, which leaves "tune." and gives "tune.asm".
    std::size_t cut = path.size();
    for (std::size_t character = 0; character < kReplacedCharacters; ++character) {
        if (cut == 0) return std::nullopt;
        // Back over one character: its continuation bytes, then its first byte.
        std::size_t start = cut - 1;
        while (start > 0 && cut - start < kLongestCharacter && isContinuationByte(path[start])) --start;
        // Stops the cut from eating into the folder part: "songs/a" loses its "a", then meets the
        // separator and gives none.
        if (isSeparator(path[start], rules)) return std::nullopt;
        cut = start;
    }
    return path.substr(0, cut) + "asm";
}

}  // namespace modbake
