#include "system/console_window.h"

namespace modbake {

// A terminal window outlives the programs run in it.
void holdWindowIfAlone(bool) {}

}  // namespace modbake
