/*
 * Turns the wide command line into UTF-8 and keeps standard input free of CRLF and Ctrl-Z
 * translation.
 */
#include "system/entry.h"

#include <fcntl.h>
#include <io.h>

#include "system/win32/windows_text.h"

namespace modbake::platform {

std::vector<std::string> programArguments(int argc, wchar_t** argv) { return utf8Arguments(argc, argv); }

void readStandardInputAsBytes() { _setmode(0, _O_BINARY); }

}  // namespace modbake::platform
