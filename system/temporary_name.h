// The names of temporary song sources, the same on every system. Private to
// the files of system/.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace modbake::platform {

// How many fresh names a run tries while the ones it makes are taken.
inline constexpr int kTemporaryNameAttempts = 100;

// ".modbake-" and 16 hexadecimal digits, ".tmp": hidden, and plainly
// modbake's. Mixed as git mixes its temporary names: the clock, the process
// and a count, finished as splitmix64 finishes, so that names made close
// together differ in every digit. No random device: opening one costs more
// than the whole name is worth.
inline std::string temporaryName(std::uint64_t process, int attempt) {
    constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15u;
    constexpr int kProcessShift = 32;
    std::uint64_t value = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    value ^= process << kProcessShift;
    value += static_cast<std::uint64_t>(attempt + 1) * kGoldenGamma;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    value ^= value >> 31;
    char name[sizeof ".modbake-0123456789abcdef.tmp"];
    std::snprintf(name, sizeof name, ".modbake-%016llx.tmp", static_cast<unsigned long long>(value));
    return name;
}

}  // namespace modbake::platform
