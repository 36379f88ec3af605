// The song source, written so that a failed run loses nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "programs/shared/descriptor_writer.h"
#include "system/failures.h"
#include "system/module_input.h"
#include "system/song_output.h"

namespace modbake {

// The song source. A regular file is written to a new temporary file beside
// the target and put in its place only once complete, so that a failed run
// never leaves a partial file and an earlier song source survives it. A
// device, a FIFO or a descriptor the program inherited is written in place.
class SongSourceFile {
public:
    SongSourceFile() = default;
    SongSourceFile(const SongSourceFile&) = delete;
    SongSourceFile& operator=(const SongSourceFile&) = delete;
    ~SongSourceFile();

    // Refuses, before anything is made, a target that would replace or
    // write over the module read from `modulePath`, the file `module`.
    std::optional<SongSourceFailure> create(const std::string& targetPath, const std::string& modulePath,
                                            const std::optional<platform::FileIdentity>& module);
    // Where the song's text goes, from `create` to `commit`.
    TextSink& text() { return *writer_; }
    // Flushes, closes and puts the file in place.
    std::optional<SongSourceFailure> commit();

private:
    void discard();

    platform::SongSourceTarget target_;
    platform::TemporaryFile temporary_;
    int inPlace_ = -1;          // the device, FIFO or inherited descriptor written, while it is open
    bool ownsInPlace_ = false;  // opened here, and closed once written
    std::unique_ptr<DescriptorWriter> writer_;
};

}  // namespace modbake
