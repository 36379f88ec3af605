#include "programs/shared/read_song.h"

#include "programs/shared/module_file.h"
#include "system/descriptors.h"

namespace modbake {

ReadSongResult readSong(const std::string& path, bool standardInput, PatternSink* alongside) {
    ReadSongResult result;
    ModuleFile input;
    if (standardInput) {
        input.openStandardInput();
    } else if (const std::optional<InputFailure> failure = input.open(path)) {
        result.inputFailure = failure;
        return result;
    }
    // `modbake c.xm 1<>c.xm` would write its messages over the module, and
    // the report would put itself in the module's place.
    if (input.isWrittenBy(platform::kStandardOutput)) {
        result.inputFailure = InputFailure::OutputIsTheModule;
        result.errorsIntoTheModule = input.isWrittenBy(platform::kStandardError);
        return result;
    }
    result.module = input.identity();
    SongResult converted = convertModule(input, alongside);
    input.close();
    // A read that failed cut the module short: that, not what the cut module
    // looks like, is what went wrong.
    if (input.readFailed()) {
        result.inputFailure = InputFailure::CantRead;
        return result;
    }
    result.readError = converted.error;
    result.song = std::move(converted.song);
    result.header = converted.header;
    return result;
}

}  // namespace modbake
