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

void installInterruptHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace modbake::platform
