// Console events on Windows.
#include <windows.h>

#include "system/interrupts.h"
#include "system/song_output.h"

namespace modbake::platform {
namespace {

// Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown: remove the
// temporary song source, then end the run with the status an interrupted
// program gets.
BOOL WINAPI onConsoleEvent(DWORD) {
    TemporaryFile::removeOnInterrupt();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

// Windows ends no run for a failed write.
void ignoreWriteSignals() {}

void installInterruptHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace modbake::platform
