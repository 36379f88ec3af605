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

}  // namespace modbake
