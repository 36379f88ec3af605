// modbake's driver: argument, input file, checks, song source, status.
#pragma once

#include <string>
#include <vector>

#include "programs/shared/console.h"

namespace modbake {

// Runs the program on UTF-8 arguments (the program name first), printing every
// message to `console`. Returns the exit status.
int runModbake(const std::vector<std::string>& arguments, Console& console);

}  // namespace modbake
