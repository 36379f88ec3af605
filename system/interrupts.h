// Signals (on Windows, console events) that end a run: the temporary song
// source is removed first (TemporaryFile::removeOnInterrupt). One file per
// system: posix/interrupts.cpp and win32/interrupts.cpp.
#pragma once

namespace modbake::platform {

// A write that fails must say so rather than end the run: a reader that has
// gone (SIGPIPE) or a file-size limit (SIGXFSZ). Called once, first.
void ignoreWriteSignals();

// Arms the handlers that remove the temporary song source, the first time it
// is called: right before the first temporary file is made. Until then a
// signal ends the run as it ends any program, since there is nothing to
// remove, and a run that fails on its module, or the report, which makes no
// file, sets up none of them.
void installInterruptHandlers();

}  // namespace modbake::platform
