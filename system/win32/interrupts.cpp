// Console events on Windows.
#include <windows.h>

#include "system/interrupts.h"
#include "system/win32/windows_text.h"

namespace modbake::platform {
namespace {

// The temporary song source, as the console handler sees it; the handler
// runs on a thread of its own, so the path is guarded.
CRITICAL_SECTION gTempPathLock;
std::wstring gTempPath;

void setTempPath(const std::wstring& path) {
    EnterCriticalSection(&gTempPathLock);
    gTempPath = path;
    LeaveCriticalSection(&gTempPathLock);
}

// Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown: remove the
// temporary song source, then end the run with the status an interrupted
// program gets. The file is open with FILE_SHARE_DELETE, so it can be removed
// while it is. The lock is kept: the run must not rename the file after this.
BOOL WINAPI onConsoleEvent(DWORD) {
    EnterCriticalSection(&gTempPathLock);
    if (!gTempPath.empty()) DeleteFileW(gTempPath.c_str());
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void installInterruptHandlers() {
    InitializeCriticalSection(&gTempPathLock);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool recordTemporary(const std::string& path) {
    setTempPath(widen(path));
    return true;
}

void forgetTemporary() { setTempPath({}); }

bool commitTemporary(const std::function<bool()>& step) {
    EnterCriticalSection(&gTempPathLock);
    const bool done = !gTempPath.empty() && step();
    if (done) gTempPath.clear();
    LeaveCriticalSection(&gTempPathLock);
    return done;
}

}  // namespace modbake::platform
