// The one read step of both programs: the module file opened, read, checked
// and converted in one pass, with a reader alongside if one is given. The
// module is read whole and checked before anything is written; first of all,
// standard output is checked not to be the module.
#pragma once

#include <optional>
#include <string>

#include "song/convert.h"
#include "system/failures.h"
#include "system/module_input.h"
#include "xm/module_reader.h"

namespace modbake {

// Where reading stopped, if it did: the file (it could not be opened or read)
// or the module's contents.
struct ReadSongResult {
    Song song;
    ModuleHeader header;  // the module's checked header, read in the same pass
    std::optional<InputFailure> inputFailure;
    std::optional<ReadError> readError;
    // The module file, for the song source's check that it is not the module.
    std::optional<platform::FileIdentity> module;
    // With InputFailure::OutputIsTheModule: standard error is the module as
    // well, so that the failure cannot be told without spoiling it.
    bool errorsIntoTheModule = false;

    [[nodiscard]] bool failed() const { return inputFailure || readError; }
};

// The path names a file; `standardInput` reads descriptor 0 as it is instead.
ReadSongResult readSong(const std::string& path, bool standardInput = false, PatternSink* alongside = nullptr);

}  // namespace modbake
