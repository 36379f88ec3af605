// The conversion core driven in memory, as the fuzzer drives it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/xm_builder.h"
#include "xm/module_reader.h"

namespace modbake::fixture {

struct Conversion {
    bool converted = false;
    std::string text;  // the song source, or the error line
    std::string warnings;
};

Conversion convertInMemory(const Bytes& module);

// A stored pattern as the reader handed it on: its data copied out, and where
// they lay in the module's bytes.
struct HandedPattern {
    std::uint16_t rowCount = 0;
    Bytes data;
    std::ptrdiff_t offset = 0;
};

// What the reader hands on of a module in memory, or what failed.
struct HandedModule {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;
    std::vector<HandedPattern> patterns;
    std::optional<ReadError> error;
};

HandedModule readInMemory(const Bytes& module);

}  // namespace modbake::fixture
