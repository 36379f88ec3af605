#include "programs/modbake/driver.h"

#include <new>
#include <optional>

#include "programs/shared/messages.h"
#include "programs/shared/read_song.h"
#include "programs/shared/run.h"
#include "programs/shared/song_source_file.h"
#include "song/song_writer.h"
#include "system/descriptors.h"
#include "system/paths.h"

namespace modbake {
namespace {

int fail(Console& console, const std::string& line) {
    console.write(line);
    console.flush();
    return kExitFailure;
}

// Reads, checks and converts the module, then writes its song source. Every
// check on the module is done before the song source is created.
int convertFile(const std::string& inputPath, Console& console) {
    const ReadSongResult read = readSong(inputPath);
    if (read.inputFailure == InputFailure::OutputIsTheModule) {
        // The one message on standard error: on standard output it would
        // spoil the module it warns of.
        if (read.errorsIntoTheModule) return kExitFailure;
        Console errors(platform::kStandardError);
        return fail(errors, errorLine(*read.inputFailure, inputPath));
    }
    if (read.inputFailure) return fail(console, errorLine(*read.inputFailure, inputPath));
    if (read.readError) return fail(console, errorLine(*read.readError));
    const Song& song = read.song;

    const std::optional<std::string> songSourcePath = makeOutputPath(inputPath);
    if (!songSourcePath) return fail(console, errorLine(SongSourceFailure::FileNameTooShort, inputPath));

    SongSourceFile output;
    if (const std::optional<SongSourceFailure> failure = output.create(*songSourcePath, inputPath, read.module))
        return fail(console, errorLine(*failure, *songSourcePath));
    for (const Warning& warning : song.warnings) console.write(warningLine(warning));
    // The messages come before the song where both go to one place.
    console.flush();
    writeSong(output.text(), song);
    if (const std::optional<SongSourceFailure> failure = output.commit())
        return fail(console, errorLine(*failure, *songSourcePath));
    return kExitSuccess;
}

}  // namespace

int runModbake(const std::vector<std::string>& arguments, Console& console) {
    if (arguments.size() < 2) {
        console.write(usageText());
        console.flush();
        return kExitSuccess;
    }
    const std::string& inputPath = arguments[1];
    try {
        return convertFile(inputPath, console);
    } catch (const std::bad_alloc&) {
        // The song source, if it was begun, has been removed on the way here.
        return fail(console, errorLine(InputFailure::OutOfMemory, inputPath));
    }
}

}  // namespace modbake
