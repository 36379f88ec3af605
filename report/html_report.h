// The report as one self-contained HTML page: inline CSS and SVG, no script,
// nothing fetched. The facts of the text report, and pictures: the order
// list as a strip, marked where a tracker jumps, never reaches and differs,
// a piano roll of each pattern the order list plays, drawn once, with a
// tooltip on every bar and on each kind's marks, and the sizes as a bar
// chart. Every place links to its row in its drawing. It follows the
// reader's dark scheme, fits a phone's width (a roll scrolls in its own box,
// the tables stack their columns) and keeps headings with their pictures and
// tables in print. It is at most ten times the song source, or 64 KB: what
// would pass that is named, not drawn.
#pragma once

#include <ostream>

#include "report/facts.h"

namespace modbake::report {

void writeHtmlReport(std::ostream& out, const Facts& facts);

}  // namespace modbake::report
