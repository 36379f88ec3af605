// The second independent player: libopenmpt, which follows FastTracker 2
// where libxmp does not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modbake::fixture {

struct OpenmptModule {
    bool loaded = false;
    std::string error;  // libopenmpt's own words when it refuses the module
    std::string type;   // "xm" for an XM module
    std::string tracker;
    std::string title;
    double durationSeconds = 0;  // its estimate of the song's first sequence
};

// Loaded from the bytes in memory, as a test builds them, with
// openmpt_module_create_from_memory2 and nothing logged.
OpenmptModule loadWithLibopenmpt(const std::vector<std::uint8_t>& module);

// The song as libopenmpt plays it, rendered a few samples at a time: the
// rows it begins, each (order position, row) it reaches counted once each
// time it reaches it, until it first comes back, from another position, to
// a row it has played (a pattern loop within a position does not end it),
// or it stops rendering. It renders on past the song's end, so its own end
// is not the count.
struct OpenmptWalk {
    bool loaded = false;
    std::uint64_t rows = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> visited;  // (position, row), in order
};
OpenmptWalk walkWithLibopenmpt(const std::vector<std::uint8_t>& module);

}  // namespace modbake::fixture
