// Signals (on Windows, console events) that end a run: the temporary song
// source is removed first (TemporaryFile::removeOnInterrupt). One file per
// system: posix/interrupts.cpp and win32/interrupts.cpp.
#pragma once

namespace modbake::platform {

// Arms the handlers. Called once, before any file is made.
void installInterruptHandlers();

}  // namespace modbake::platform
