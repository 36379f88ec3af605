/*
 * Writes the order list first, then the pattern blocks, with both steps sharing the two streams.
 */
#include "song/song_source.h"

#include "song/pattern_conversion.h"
#include "song/song_writer.h"

namespace modbake {

void writeSongSource(std::ostream& out, std::ostream& warnings, const Module& module) {
    writeOrderList(out, warnings, module.image, module.header);
    runPatternStage(out, warnings, module);
}

}  // namespace modbake
