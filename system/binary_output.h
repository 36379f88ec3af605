// Standard output as the way out for a binary file (the player's version of
// a song): whether it is a terminal, where the bytes would only garble the
// screen, and its bytes written as they are. One file per system:
// posix/binary_output.cpp and win32/binary_output.cpp.
#pragma once

namespace modbake::platform {

// On POSIX systems: a terminal, as isatty says. On Windows: a console,
// decided by consoleOutput.
bool standardOutputIsTerminal();

// How Windows decides: standard output is a console where it has a handle
// and GetConsoleMode succeeds on it. The null device is a character device
// like a console, and the C runtime's _isatty counts it as a terminal, but
// GetConsoleMode fails on it, as on a file or a pipe.
bool consoleOutput(bool hasHandle, bool consoleModeSucceeds);

// From here on standard output takes bytes as they are: on Windows its text
// mode, which would turn each LF byte into CR LF, is switched off. Nothing on
// other systems.
void writeStandardOutputAsBytes();

}  // namespace modbake::platform
