/*
 * Decides on values the caller gathered; makes no system calls itself.
 */
#include "system/console_window.h"

namespace modbake {

bool shouldWaitForKey(std::uint32_t consoleProcesses, bool outputIsConsole, bool printed) {
    return consoleProcesses == 1 && outputIsConsole && printed;
}

}  // namespace modbake
