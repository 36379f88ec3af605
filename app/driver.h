// The command-line driver: argument, input file, checks, song source, status.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace modbake {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

// The input path with its last two characters (UTF-8 characters, not bytes)
// replaced by "asm"; none when the path has fewer than two characters after
// its last folder separator, since the song source belongs in the module's
// own folder.
std::optional<std::string> makeOutputPath(const std::string& inputPath);

// Runs the program on UTF-8 arguments (the program name first), printing every
// message to `console`. Returns the exit status.
int runModbake(const std::vector<std::string>& arguments, std::ostream& console);

}  // namespace modbake
