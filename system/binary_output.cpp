/*
 * Judges a console from two facts passed in, without system calls.
 */
#include "system/binary_output.h"

namespace modbake::platform {

bool consoleOutput(bool hasHandle, bool consoleModeSucceeds) { return hasHandle && consoleModeSucceeds; }

}  // namespace modbake::platform
