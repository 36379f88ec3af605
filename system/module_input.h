// The module file as the system gives it: opened, read and skipped. One file
// per system: posix/module_input.cpp and win32/module_input.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "system/failures.h"

namespace modbake::platform {

inline constexpr int kNoDescriptor = -1;
inline constexpr int kStandardInput = 0;

struct OpenedInput {
    int descriptor = kNoDescriptor;
    std::optional<InputFailure> failure;  // set when `descriptor` is not
    bool seekable = false;                // a file, rather than a pipe or a device
};

// Opens the module for reading; fails when it cannot be read as a stream of
// bytes (a folder, a device that is not a pipe).
OpenedInput openInput(const std::string& path);

// Reads up to `size` bytes; 0 at the end, -1 on an error.
long long readSome(int descriptor, std::uint8_t* data, std::size_t size);

// Moves a seekable input on by up to `count` bytes, but no further than the
// size the system reports for it; gives how far it moved. A file of procfs,
// sysfs or some FUSE file systems reports size 0 whatever it holds, so what
// lies past that size is read, not sought.
std::uint64_t seekForward(int descriptor, std::uint64_t count);

void closeDescriptor(int descriptor);

}  // namespace modbake::platform
