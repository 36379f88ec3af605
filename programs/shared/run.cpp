/*
 * Opens the standard descriptors, then ignores write signals, and returns which descriptors had
 * been closed.
 */
#include "programs/shared/run.h"

#include "system/descriptors.h"
#include "system/interrupts.h"

namespace modbake {

platform::ClosedDescriptors prepareProcess() {
    const platform::ClosedDescriptors closed = platform::openStandardDescriptors();
    platform::ignoreWriteSignals();
    return closed;
}

}  // namespace modbake
