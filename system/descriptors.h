// Descriptors: the standard three kept open, and whole buffers written to
// any. One file per system: posix/descriptors.cpp and win32/descriptors.cpp.
#pragma once

#include <cstddef>

namespace modbake::platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Which of the standard descriptors were closed when the program started.
struct ClosedDescriptors {
    bool output = false;
    bool error = false;
};

// Opens any of the standard descriptors that is closed onto the null device,
// so that no file the program opens can take its number; tells which were.
ClosedDescriptors openStandardDescriptors();

// Writes all `size` bytes, waiting while a descriptor left non-blocking by
// the parent is full; false on an error (a reader that has gone, a full
// disk), after which nothing more should be written to it.
bool writeAll(int descriptor, const char* data, std::size_t size);

}  // namespace modbake::platform
