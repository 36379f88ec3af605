// The report as one self-contained HTML page: inline CSS and SVG, no script,
// nothing fetched. The facts of the text report, and pictures: the order
// list as a strip, one piano roll per pattern, the sizes as a bar chart.
#pragma once

#include <ostream>

#include "report/facts.h"

namespace modbake::report {

void writeHtmlReport(std::ostream& out, const Facts& facts);

}  // namespace modbake::report
