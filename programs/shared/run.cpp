#include "programs/shared/run.h"

#include "system/descriptors.h"
#include "system/interrupts.h"

namespace modbake {

void prepareProcess() {
    platform::openStandardDescriptors();
    platform::installInterruptHandlers();
}

}  // namespace modbake
