// What every run of either program begins with, and how it ends.
#pragma once

#include "system/descriptors.h"

namespace modbake {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

// Makes the process safe to write files from: the standard descriptors are
// open, and an interrupted run leaves no temporary file. Called once, first;
// tells which standard descriptors were closed before.
platform::ClosedDescriptors prepareProcess();

}  // namespace modbake
