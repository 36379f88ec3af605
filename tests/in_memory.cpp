/*
 * Runs a module through reading, conversion and writing without files, stopping at the first read
 * error.
 */
#include "in_memory.h"

#include <sstream>

#include "app/messages.h"
#include "song/pattern_conversion.h"
#include "xm/module_reader.h"

namespace modbake::fixture {

Conversion convertInMemory(const Bytes& bytes) {
    const ModuleResult module = readModule(ByteView(bytes.data(), bytes.size()));
    if (module.error) return {false, errorLine(*module.error), ""};
    const Song song = convert(module.module);
    std::ostringstream out;
    writeSong(out, song);
    std::string warnings;
    // Each line ends with its own newline, so they join without a separator.
    for (const Warning& warning : song.warnings) warnings += warningLine(warning);
    return {true, out.str(), warnings};
}

}  // namespace modbake::fixture
