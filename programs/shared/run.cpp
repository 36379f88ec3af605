/*
 * Readies the standard descriptors for a run, and ends one that is out of memory by writing a
 * fixed line straight to a descriptor.
 */
#include "programs/shared/run.h"

#include <string_view>

#include "programs/shared/messages.h"
#include "system/console_window.h"
#include "system/descriptors.h"
#include "system/interrupts.h"

namespace modbake {

platform::ClosedDescriptors prepareProcess() {
    // Kept from before the rest, since afterwards the descriptors are open.
    const platform::ClosedDescriptors closed = platform::openStandardDescriptors();
    platform::ignoreWriteSignals();
    return closed;
}

int failForWantOfMemory(int descriptor) {
    const std::string_view line = notEnoughMemoryLine();
    platform::writeAll(descriptor, line.data(), line.size());
    holdWindowIfAlone(true);
    return kExitFailure;
}

}  // namespace modbake
