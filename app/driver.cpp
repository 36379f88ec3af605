#include "app/driver.h"

#include <new>
#include <optional>

#include "app/descriptors.h"
#include "app/file_io.h"
#include "app/interrupts.h"
#include "app/messages.h"
#include "app/paths.h"
#include "app/song_source_file.h"
#include "song/pattern_conversion.h"
#include "song/song_writer.h"
#include "xm/module_reader.h"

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
    ModuleFile input;
    if (const std::optional<InputFailure> failure = input.open(inputPath))
        return fail(console, errorLine(*failure, inputPath));
    const SongResult converted = convertModule(input);
    input.close();
    if (input.readFailed()) return fail(console, errorLine(InputFailure::CantRead, inputPath));
    if (converted.error) return fail(console, errorLine(*converted.error));
    const Song& song = converted.song;

    const std::optional<std::string> outputPath = makeOutputPath(inputPath);
    if (!outputPath) return fail(console, errorLine(OutputFailure::FileNameTooShort, inputPath));

    SongSourceFile output;
    if (const std::optional<OutputFailure> failure = output.create(*outputPath, inputPath))
        return fail(console, errorLine(*failure, *outputPath));
    for (const Warning& warning : song.warnings) console.write(warningLine(warning));
    // The messages come before the song where both go to one place.
    console.flush();
    writeSong(output.stream(), song);
    if (const std::optional<OutputFailure> failure = output.commit())
        return fail(console, errorLine(*failure, *outputPath));
    return kExitSuccess;
}

}  // namespace

void prepareProcess() {
    platform::openStandardDescriptors();
    platform::installInterruptHandlers();
}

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
