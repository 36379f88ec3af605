// The conversion core driven in memory, as the fuzzer drives it.
#pragma once

#include <string>

#include "xm_builder.h"

namespace modbake::fixture {

struct Conversion {
    bool converted = false;
    std::string text;  // the song source, or the error line
    std::string warnings;
};

Conversion convertInMemory(const Bytes& module);

}  // namespace modbake::fixture
