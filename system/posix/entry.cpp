#include "system/entry.h"

namespace modbake::platform {

std::vector<std::string> programArguments(int argc, char** argv) { return {argv, argv + argc}; }

// POSIX reads no text mode into a descriptor.
void readStandardInputAsBytes() {}

}  // namespace modbake::platform
