// The song source as the system makes it: where it goes, whether that is the
// module, and the temporary file that becomes it. One file per system:
// posix/song_output_linux.cpp and win32/song_output.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "system/failures.h"
#include "system/module_input.h"

namespace modbake::platform {

// Where the song source goes, decided before anything is written: the
// directory entry that a rename would replace, found by following links as
// opening the name for writing would, one name at a time.
class SongSourceTarget {
public:
    enum class Kind {
        NewFile,      // the entry does not exist yet: write a temporary file and rename it
        ReplaceFile,  // the entry is a regular file we may write: the same, keeping its attributes
        InPlace,      // the entry is a device or a FIFO: write into it, never rename over it
        Inherited,    // the name leads to a descriptor the program was started with: write through it
        Refused,      // a folder, a file we may not write, a link that loops or may not be followed
    };

    SongSourceTarget() = default;
    SongSourceTarget(SongSourceTarget&& other) noexcept;
    SongSourceTarget& operator=(SongSourceTarget&& other) noexcept;
    SongSourceTarget(const SongSourceTarget&) = delete;
    SongSourceTarget& operator=(const SongSourceTarget&) = delete;
    ~SongSourceTarget();

    Kind kind = Kind::Refused;
    // On Windows, which follows no links here, the entry's path.
    std::string path;
    // On POSIX systems the entry itself: its folder, open (-1 when none was
    // reached), and its name there, so that a folder deeper than a path may
    // be long is reached all the same.
    int folder = -1;
    std::string name;
    // A device or FIFO: the file the walk found there, and its type.
    FileIdentity found;
    unsigned foundType = 0;
    // Inherited: the descriptor's number.
    int descriptor = -1;
};

// Who owns a link that the walk meets, for the rule on links in shared
// sticky folders: given the link's file and the owner the system gives it.
// The program takes the system's word; a test may hand it other owners.
using LinkOwnerOf = std::function<std::uint32_t(const FileIdentity& link, std::uint32_t systemOwner)>;

SongSourceTarget resolveSongSourceTarget(const std::string& path, const LinkOwnerOf& ownerOf = {});

// Whether replacing the target would destroy the module, decided from the
// files rather than their names: the target entry is the module's own entry
// (the one its path leads to), or the file there is the module's file with
// no other name. Another name of the module's file (a hard link) is not the
// module: the rename replaces only that name. None where this cannot be told.
// For the targets that are not replaced, openInPlace decides.
std::optional<bool> isTheModule(const SongSourceTarget& target, const std::string& modulePath,
                                const std::optional<FileIdentity>& module);

// A device, FIFO or inherited descriptor, ready to be written, or why not.
struct InPlaceOutput {
    int descriptor = -1;
    bool owned = false;  // opened here, and closed once written; an inherited one stays open
    std::optional<SongSourceFailure> failure;
};

// Opens the device or FIFO that the walk found, once and without creating
// or truncating anything, and decides on what was opened: it must be of the
// type found, and not the module. An inherited descriptor is taken as it is,
// with its offset and flags, when it is open for writing and not the module.
InPlaceOutput openInPlace(const SongSourceTarget& target, const std::optional<FileIdentity>& module);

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
    // Syncs the file to the disk and closes it; false if the last of its
    // data could not be written or synced.
    bool close();
    // Renames the closed file over the target and syncs the folder, so that
    // the new song source is on the disk once this returns; from then on it
    // is the song source, and the handlers forget it. CantCreate when the
    // rename fails (the earlier song source is kept), CantWrite when the
    // folder cannot be synced after it.
    std::optional<SongSourceFailure> replace(const SongSourceTarget& target);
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
