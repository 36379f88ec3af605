/*
 * Tells whether standard output is a console, and switches its descriptor to binary mode so that
 * the C runtime stops writing each "\n" as CRLF.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/binary_output.h"
#include "system/descriptors.h"

namespace modbake::platform {

bool standardOutputIsTerminal() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const bool hasHandle = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    return consoleOutput(hasHandle, hasHandle && GetConsoleMode(handle, &mode) != 0);
}

void writeStandardOutputAsBytes() { _setmode(kStandardOutput, _O_BINARY); }

}  // namespace modbake::platform
