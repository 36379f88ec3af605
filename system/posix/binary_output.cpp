#include <unistd.h>

#include "system/binary_output.h"

namespace modbake::platform {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// POSIX writes no text mode into a descriptor.
void writeStandardOutputAsBytes() {}

}  // namespace modbake::platform
