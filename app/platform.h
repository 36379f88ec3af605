// What the program needs of the operating system, one file per system:
// file_io_posix.cpp and file_io_win32.cpp. Private to app/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modbake::platform {

// Opens any of the standard descriptors that is closed onto the null device,
// so that no file the program opens can take its number.
void openStandardDescriptors();

// Arms the handling of signals (on Windows, console events) that end a run:
// the temporary song source is removed first.
void installInterruptHandlers();

inline constexpr int kNoDescriptor = -1;
inline constexpr int kStandardInput = 0;

enum class InputKind { Readable, CantOpen, CantRead };

// Opens the module for reading; gives kNoDescriptor and why when it cannot be
// read as a stream of bytes (a folder, a device that is not a pipe).
int openInput(const std::string& path, InputKind& kind, bool& seekable);

// Reads up to `size` bytes; 0 at the end, -1 on an error.
long long readSome(int descriptor, std::uint8_t* data, std::size_t size);

// Moves a seekable input on by `count` bytes; false past its end.
bool seekForward(int descriptor, std::uint64_t count);

void closeDescriptor(int descriptor);

// Where the song source goes, decided before anything is written.
struct OutputTarget {
    enum class Kind {
        NewFile,      // `path` does not exist yet: write a temporary file and rename it
        ReplaceFile,  // `path` is a regular file we may write: the same, keeping its permissions
        InPlace,      // `path` is a device or a FIFO: write into it, never rename over it
        Refused,      // a folder, a file we may not write, a link that loops
    };
    Kind kind = Kind::Refused;
    std::string path;  // links followed
    unsigned permissions = 0;
};

OutputTarget resolveOutputTarget(const std::string& path);

// Creates the file `path` for writing, only if nothing of that name exists,
// and records it for the interrupt handlers before they can run. Gives
// kNoDescriptor if it cannot be created; `exists` then says whether it was
// because something of that name was in the way.
int createExclusive(const std::string& path, const OutputTarget& target, bool& exists);

// Opens a device or FIFO for writing.
int openInPlace(const std::string& path);

// Writes up to `size` bytes; the count written, or -1 on an error.
long long writeSome(int descriptor, const char* data, std::size_t size);

// Closes an output descriptor; false if the last of its data could not be written.
bool closeOutput(int descriptor);

// Renames the temporary file over the target; the interrupt handlers forget it.
bool replaceTarget(const std::string& temporary, const std::string& target);

// Removes the temporary file; the interrupt handlers forget it first.
void removeTemporary(const std::string& temporary);

bool isSeparator(char c);

// The folder part of a path, with its trailing separator; empty for a bare
// name. The same on every system, given isSeparator; defined in file_io.cpp.
std::string directoryOf(const std::string& path);

}  // namespace modbake::platform
