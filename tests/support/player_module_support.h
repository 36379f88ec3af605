// The player's version of a module (modbake-report --xm) made in memory, and
// the song modbake must read back from it.
#pragma once

#include <string>
#include <vector>

#include "song/convert.h"
#include "support/xm_builder.h"

namespace modbake::fixture {

// The player's version as modbake-report --xm writes it.
Bytes playerModuleInMemory(const Bytes& module);

// The song source modbake must write of the player's version of `module`,
// worked out from the module's own song: the same, but where the preview
// cannot carry the song exactly, each place named in `reasons` with why.
struct ExpectedReadBack {
    std::string songSource;
    std::vector<std::string> reasons;  // empty where the song source is the module's own, byte for byte
};
ExpectedReadBack expectedReadBack(const SongResult& original);

// The speed a tracker plays a block of the preview at: the speed the
// assembled song plays it at (the tempo byte's low byte, less one), where an
// effect can set it, 1 for speed 0 and 31 for 32 and up.
int previewSpeed(std::uint32_t tempoByte);

// Checks, as a test's expectations, that modbake on the preview writes the
// module's own song source, byte for byte, except where the preview cannot
// carry it; gives those places with why, each followed by "; ".
std::string checkReadBack(const Bytes& module);

// Checks that the report of the preview finds no kind of difference: the
// player plays it as written, or plays nothing where it plays nothing of the
// original.
void checkReportOfPreview(const Bytes& module);

}  // namespace modbake::fixture
