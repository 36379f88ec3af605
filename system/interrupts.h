// Signals (on Windows, console events) that end a run: the temporary song
// source is removed first. One file per system: posix/interrupts.cpp and
// win32/interrupts.cpp.
#pragma once

#include <functional>
#include <string>

namespace modbake::platform {

// Arms the handlers. Called once, before any file is made.
void installInterruptHandlers();

// The handlers' record of the temporary song source. It is made before the
// file is created and dropped once the file is renamed or removed, so that
// the handlers remove the file whenever it may exist. False when the path
// cannot be recorded (it is longer than the system allows a path to be).
bool recordTemporary(const std::string& path);
void forgetTemporary();

// Runs `step` (the rename of the temporary file) unless a handler has already
// removed the file, so that the two cannot cross; when it succeeds, the
// record is dropped. False when the file was removed or `step` failed.
bool commitTemporary(const std::function<bool()>& step);

}  // namespace modbake::platform
