// The song source's name, made from the module's path by the rules of the
// system the program runs on, or of the one a test names.
#pragma once

#include <optional>
#include <string>

namespace modbake {

enum class PathRules { Posix, Windows };

#ifdef _WIN32
inline constexpr PathRules kSystemPathRules = PathRules::Windows;
#else
inline constexpr PathRules kSystemPathRules = PathRules::Posix;
#endif

// '/' on POSIX systems; '/', '\' and the drive's ':' on Windows.
bool isSeparator(char c, PathRules rules = kSystemPathRules);

// The folder part of a path, with its trailing separator; empty for a bare
// name.
std::string directoryOf(const std::string& path, PathRules rules = kSystemPathRules);

// The input path with its last two characters (UTF-8 characters, not bytes)
// replaced by "asm"; none when the path has fewer than two characters after
// its last folder separator, since the song source belongs in the module's
// own folder. On Windows the path is taken as Windows opens it: trailing dots
// and spaces of its last component are dropped first, except in a path that
// begins with \\?\, which Windows takes literally.
std::optional<std::string> makeOutputPath(const std::string& inputPath, PathRules rules = kSystemPathRules);

}  // namespace modbake
