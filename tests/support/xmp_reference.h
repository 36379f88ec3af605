// The independent XM reader the corpus tests compare against: libxmp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modbake::fixture {

// One pattern entry in raw XM numbering: notes 1 to 96, key off 97.
struct ReferenceEntry {
    int note = 0;
    int instrument = 0;
    bool setsSpeed = false;  // effect F with a parameter below 32
    int speed = 0;
};

struct ReferencePattern {
    int rows = 0;
    std::vector<ReferenceEntry> entries;  // rows x channels, row-major
};

struct ReferenceModule {
    bool loaded = false;
    std::string type;
    int channels = 0;
    int instruments = 0;
    int samples = 0;
    std::vector<ReferencePattern> patterns;
};

ReferenceModule loadWithLibxmp(const std::string& path);

// The largest absolute sample value in the first `seconds` of the rendered song.
int peakOfRendering(const std::string& path, double seconds);

}  // namespace modbake::fixture
