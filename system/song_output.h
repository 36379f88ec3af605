// The song source as the system makes it: where it goes, its temporary
// file, and its replacing of the earlier one. One file per system:
// posix/song_output_linux.cpp and win32/song_output.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace modbake::platform {

// Where the song source goes, decided before anything is written.
struct OutputTarget {
    enum class Kind {
        NewFile,      // `path` does not exist yet: write a temporary file and rename it
        ReplaceFile,  // `path` is a regular file we may write: the same, keeping its attributes
        InPlace,      // `path` is a device or a FIFO: write into it, never rename over it
        Refused,      // a folder, a file we may not write, a link that loops or may not be followed
    };
    Kind kind = Kind::Refused;
    // With links followed, for a file; for a device or FIFO the name as
    // given, which the system follows when it opens it.
    std::string path;
};

OutputTarget resolveOutputTarget(const std::string& path);

// True when replacing the target would replace the module itself: the name
// the rename replaces and the module's own name, each with its links
// followed, are the same entry of the same folder. Another name of the same
// file (a hard link) is not the module: the rename replaces only that name.
bool isTheModule(const OutputTarget& target, const std::string& modulePath);

// This run's process, one of the things a temporary file's name is made from.
std::uint64_t processId();

struct CreatedFile {
    int descriptor = -1;     // -1 when it was not created
    bool nameTaken = false;  // why: something of that name was in the way
};

// Creates the file `path` for writing, only if nothing of that name exists,
// recorded for the interrupt handlers. For a file that replaces another it
// takes over the other's owner, group, permissions and access ACL; where
// that cannot be done without widening access, it is not created.
CreatedFile createExclusive(const std::string& path, const OutputTarget& target);

// Opens a device or FIFO for writing.
int openInPlace(const std::string& path);

// Closes an output descriptor; false if the last of its data could not be written.
bool closeOutput(int descriptor);

// Puts the temporary file in the target's place; the interrupt handlers forget it.
bool replaceTarget(const std::string& temporary, const OutputTarget& target);

// Removes the temporary file; the interrupt handlers forget it first.
void removeTemporary(const std::string& temporary);

}  // namespace modbake::platform
