// The song source as the system makes it: where it goes, whether that is the
// module, and the temporary file that becomes it. One file per system:
// posix/song_output_linux.cpp and win32/song_output.cpp.
#pragma once

#include <optional>
#include <string>

#include "system/module_input.h"

namespace modbake::platform {

// Where the song source goes, decided before anything is written: the
// directory entry that a rename would replace, found by following links as
// opening the name for writing would.
class SongSourceTarget {
public:
    enum class Kind {
        NewFile,      // the entry does not exist yet: write a temporary file and rename it
        ReplaceFile,  // the entry is a regular file we may write: the same, keeping its attributes
        InPlace,      // the name leads to a device or a FIFO: write into it, never rename over it
        Refused,      // a folder, a file we may not write, a link that loops or may not be followed
    };

    SongSourceTarget() = default;
    SongSourceTarget(SongSourceTarget&& other) noexcept;
    SongSourceTarget& operator=(SongSourceTarget&& other) noexcept;
    SongSourceTarget(const SongSourceTarget&) = delete;
    SongSourceTarget& operator=(const SongSourceTarget&) = delete;
    ~SongSourceTarget();

    Kind kind = Kind::Refused;
    // For a device or FIFO, the name as given, which the system follows when
    // it opens it. On Windows, which follows no links here, the entry's path.
    std::string path;
    // On POSIX systems the entry itself: its folder, open (-1 when none was
    // reached), and its name there, so that a folder deeper than a path may
    // be long is reached all the same.
    int folder = -1;
    std::string name;
};

SongSourceTarget resolveSongSourceTarget(const std::string& path);

// Whether replacing or writing the target would destroy the module, decided
// from the files rather than their names: the target entry is the module's
// own entry (the one its path leads to), or the file there is the module's
// file with no other name, or the device or FIFO written is the module's.
// Another name of the module's file (a hard link) is not the module: the
// rename replaces only that name. None where this cannot be told.
std::optional<bool> isTheModule(const SongSourceTarget& target, const std::string& modulePath,
                                const std::optional<FileIdentity>& module);

// Opens a device or FIFO for writing.
int openInPlace(const SongSourceTarget& target);

// Closes an output descriptor; false if the last of its data could not be written.
bool closeOutput(int descriptor);

// The temporary song source, from its creation beside the target until it is
// renamed over the target or removed. While it exists, the interrupt
// handlers know it and remove it, so that an interrupted run leaves nothing.
// One at a time.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file if it has not become the song source.
    ~TemporaryFile();

    // Creates a file of a fresh name in the target's folder, only if nothing
    // of that name exists. For a file that replaces another it takes over
    // the other's owner, group, permissions and access ACL; where that
    // cannot be done without widening access, nothing is left.
    bool create(const SongSourceTarget& target);

    // -1 once closed.
    [[nodiscard]] int descriptor() const { return descriptor_; }
    // False if the last of its data could not be written.
    bool close();
    // Renames the closed file over the target; from then on it is the song
    // source, and the handlers forget it.
    bool replace(const SongSourceTarget& target);
    void remove();

    // For the interrupt handlers alone: removes the file, if there is one,
    // with async-signal-safe calls only; the file can no longer be renamed.
    static void removeOnInterrupt();

private:
    struct Created {
        bool created = false;
        bool nameTaken = false;  // why not: something of that name was in the way
    };
    Created createNamed(const SongSourceTarget& target, const std::string& name);

    int descriptor_ = -1;
    bool exists_ = false;
    // POSIX systems: a descriptor of the target's folder of its own, and the
    // bare name in it. Windows: the whole path.
    int folder_ = -1;
    std::string name_;
};

}  // namespace modbake::platform
