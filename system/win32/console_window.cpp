#include <conio.h>
#include <windows.h>

#include "system/console_window.h"
#include "system/descriptors.h"

namespace modbake {
namespace {

bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(standardHandle);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void holdWindowIfAlone(bool printed) {
    if (!printed) return;
    DWORD processes[2];
    const DWORD count = GetConsoleProcessList(processes, 2);
    // The key is read from the console, so standard input must be it too.
    const bool console = isConsole(STD_OUTPUT_HANDLE) && isConsole(STD_INPUT_HANDLE);
    if (!shouldWaitForKey(count, console, printed)) return;
    // Through the console's own writer, as every other line.
    platform::writeAll(platform::kStandardOutput, kPressAKeyLine.data(), kPressAKeyLine.size());
    _getch();
}

}  // namespace modbake
