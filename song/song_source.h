// The conversion core: a checked module in, the whole song source out.
#pragma once

#include <ostream>

#include "xm/module_reader.h"

namespace modbake {

// Writes the song source of a module that readModule accepted. Nothing here
// can fail on input; warnings go to their own sink, one line each.
void writeSongSource(std::ostream& out, std::ostream& warnings, const Module& module);

}  // namespace modbake
