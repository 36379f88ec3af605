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

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "report/facts.h"

namespace modbake::report {

// The player's version of the song (song/player_module.h), which the page
// carries as a link that saves it, where the page has room for it after the
// speed rows and the drawings.
struct PlayerVersion {
    std::vector<std::uint8_t> module;
    std::string fileName;  // what the link saves it as
};

void writeHtmlReport(std::ostream& out, const Facts& facts, const PlayerVersion& playerVersion);

}  // namespace modbake::report
