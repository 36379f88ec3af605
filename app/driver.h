// The command-line driver: argument, input file, checks, song source, status.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace modbake {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

// The input path with its last two characters replaced by "asm"; none for a
// path too short to have two characters to replace.
std::optional<std::string> makeOutputPath(const std::string& inputPath);

// Runs the program on UTF-8 arguments (the program name first), printing every
// message to `console`. Returns the exit status.
int runModbake(const std::vector<std::string>& arguments, std::ostream& console);

}  // namespace modbake
