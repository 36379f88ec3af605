// The second independent player: libopenmpt, which follows FastTracker 2
// where libxmp does not.
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace modbake::fixture
