// What every run of either program begins with, and how it ends.
#pragma once

#include "system/descriptors.h"

namespace modbake {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

// Makes the process safe to write files from: the standard descriptors are
// open, and a failed write is reported rather than ending the run (the
// temporary song source arms its own signal handlers when it is made).
// Called once, first; tells which standard descriptors were closed before.
platform::ClosedDescriptors prepareProcess();

// Ends a run that memory ran out of before its driver could name the module
// in its line, or while it made that line: the catalog's fixed line, which
// needs no memory, goes out on `descriptor`.
int failForWantOfMemory(int descriptor);

}  // namespace modbake
