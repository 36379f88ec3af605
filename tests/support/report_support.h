// The report made in memory, as modbake-report makes it from a file.
#pragma once

#include <optional>
#include <string>

#include "song/convert.h"
#include "support/xm_builder.h"

namespace modbake::fixture {

struct Report {
    std::optional<ReadError> error;
    std::string text;
    std::string html;
    std::uint64_t totalBytes = 0;
    std::string songSource;  // what modbake writes for the same module
};

Report reportInMemory(const Bytes& module, const std::string& source = "module.xm");

}  // namespace modbake::fixture
