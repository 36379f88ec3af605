// The command-line driver: argument, input file, checks, song source, status.
#pragma once

#include <string>
#include <vector>

#include "app/console.h"

namespace modbake {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

// Makes the process safe to write files from: the standard descriptors are
// open, and an interrupted run leaves no temporary file. Called once, first.
void prepareProcess();

// Runs the program on UTF-8 arguments (the program name first), printing every
// message to `console`. Returns the exit status.
int runModbake(const std::vector<std::string>& arguments, Console& console);

}  // namespace modbake
