// The report as plain text, for a terminal or a file.
#pragma once

#include <ostream>

#include "report/facts.h"

namespace modbake::report {

void writeTextReport(std::ostream& out, const Facts& facts);

}  // namespace modbake::report
