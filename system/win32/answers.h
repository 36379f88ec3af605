// What the Windows system code makes of two of the system's answers, kept
// apart so that each rule can be checked on the answer itself: Wine gives
// neither answer.
#pragma once

#include <windows.h>

namespace modbake::platform {

// Whether a standard handle names something open. A program started with a
// standard handle closed finds INVALID_HANDLE_VALUE or NULL in its place,
// depending on how its parent started it; both mean closed.
inline bool isOpenStandardHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Whether a rename over the song source that failed with `error` may work a
// moment later: another program (a virus scanner, an editor, a second
// modbake) holds the target open. Windows says so with a sharing violation,
// Wine and some file systems with access denied.
inline bool renameMayBeRetried(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace modbake::platform
