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

// What makes a file itself, whatever names lead to it: its device and inode
// on POSIX systems; its volume and 128-bit file ID on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t fileHigh = 0;
    std::uint64_t fileLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct OpenedInput {
    int descriptor = kNoDescriptor;
    std::optional<InputFailure> failure;  // set when `descriptor` is not
    bool seekable = false;                // a file, rather than a pipe or a device
};

// Opens the module for reading; fails when it cannot be read as a stream of
// bytes (a folder, a device that is not a pipe).
OpenedInput openInput(const std::string& path);

// Reads up to `size` bytes; 0 at the end, -1 on an error. On a descriptor
// that the parent left non-blocking it waits for data, as writes wait for
// room, rather than fail.
long long readSome(int descriptor, std::uint8_t* data, std::size_t size);

// Moves a seekable input on by up to `count` bytes, but no further than the
// size the system reports for it; gives how far it moved. A file of procfs,
// sysfs or some FUSE file systems reports size 0 whatever it holds, so what
// lies past that size is read, not sought.
std::uint64_t seekForward(int descriptor, std::uint64_t count);

void closeDescriptor(int descriptor);

// The file open on a descriptor; none where the system gives no identity (a
// console on Windows, a share that keeps no file IDs).
std::optional<FileIdentity> identityOf(int descriptor);

// True when writing to `output` would write into the file open on `module`:
// both are the same file, and it is not a character device (a terminal or
// the null device, which holds nothing a write could spoil).
bool writesIntoTheModule(int output, int module);

}  // namespace modbake::platform
