// How failures show the core's values: a warning as the line it prints, a
// block by its label and row count.
#pragma once

#include <ostream>

#include "programs/shared/messages.h"
#include "song/song.h"

namespace modbake {

inline void PrintTo(const Warning& warning, std::ostream* os) {
    std::string line = warningLine(warning);
    line.pop_back();  // the line end
    *os << '"' << line << '"';
}

inline void PrintTo(const PatternBlock& block, std::ostream* os) {
    *os << "block .p" << std::hex << block.index << std::dec << " of " << block.rowCount << " rows";
}

}  // namespace modbake
