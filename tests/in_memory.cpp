#include "in_memory.h"

#include <sstream>

#include "song/song_source.h"
#include "xm/module_reader.h"

namespace modbake::fixture {

Conversion convertInMemory(const Bytes& bytes) {
    const ModuleResult module = readModule(ModuleImage(bytes.data(), bytes.size()));
    if (module.error) return {false, errorText(*module.error), ""};
    std::ostringstream out;
    std::ostringstream warnings;
    writeSongSource(out, warnings, module.module);
    return {true, out.str(), warnings.str()};
}

}  // namespace modbake::fixture
