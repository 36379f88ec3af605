// Keeps the console window of a program started on its own (by a double click,
// a drag and drop or "Send to" on Windows) open until the user has read what
// it printed. Runs from a prompt, a script or with redirected output end at
// once. Nothing happens on other systems. One file per system:
// posix/console_window.cpp and win32/console_window.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace modbake {

inline constexpr std::string_view kPressAKeyLine = "Press a key to close this window.\n";

// Whether to wait: the program is the only process on its console (the
// console was opened for it, and closes with it), its output goes to that
// console and it printed something there.
bool shouldWaitForKey(std::uint32_t consoleProcesses, bool outputIsConsole, bool printed);

// Prints kPressAKeyLine and waits for a key when shouldWaitForKey holds for
// this process.
void holdWindowIfAlone(bool printed);

}  // namespace modbake
