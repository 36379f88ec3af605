// Large modules for measuring the converter, made in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace modbake::bench {

// patterns x rows x channels unpacked entries: tones on channels 0 and 1,
// drums elsewhere, a speed effect now and then.
std::vector<std::uint8_t> makeModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels);

}  // namespace modbake::bench
