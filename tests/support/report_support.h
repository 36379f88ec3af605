// The report made in memory, as modbake-report makes it from a file, and its
// facts for the tests that look at them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "report/facts.h"
#include "report/scan.h"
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

// The facts of a module with the scan and song they point into; kept
// together and in place, since the facts point into the other two.
struct GatheredFacts {
    report::EntryScan scan;
    SongResult converted;
    report::Facts facts;
};

std::unique_ptr<GatheredFacts> factsOf(const Bytes& module, const std::string& source = "module.xm");

// The facts of one kind of difference, or none when the module has none.
const report::KindFacts* kindIn(const report::Facts& facts, report::Difference kind);

}  // namespace modbake::fixture
