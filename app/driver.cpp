#include "app/driver.h"

#include <new>

#include "app/file_io.h"
#include "app/messages.h"
#include "app/platform.h"
#include "song/pattern_conversion.h"
#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace modbake {
namespace {

constexpr std::size_t kReplacedCharacters = 2;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string outputFailureLine(OutputStatus status, const std::string& path) {
    return errorLine(status == OutputStatus::CantCreate ? OutputFailure::CantCreate : OutputFailure::CantWrite, path);
}

int fail(std::ostream& console, const std::string& line) {
    console << line << std::flush;
    return kExitFailure;
}

// Reads, checks and converts the module, then writes its song source. Every
// check on the module is done before the song source is created.
int convertFile(const std::string& inputPath, std::ostream& console) {
    ModuleFile input;
    switch (input.open(inputPath)) {
        case OpenStatus::Opened:
            break;
        case OpenStatus::CantOpen:
            return fail(console, errorLine(InputFailure::CantOpen, inputPath));
        case OpenStatus::CantRead:
            return fail(console, errorLine(InputFailure::CantRead, inputPath));
    }
    const SongResult converted = convertModule(input);
    input.close();
    if (input.readFailed()) return fail(console, errorLine(InputFailure::CantRead, inputPath));
    if (converted.error) return fail(console, errorLine(*converted.error));
    const Song& song = converted.song;

    const std::optional<std::string> outputPath = makeOutputPath(inputPath);
    if (!outputPath) return fail(console, errorLine(OutputFailure::FileNameTooShort, inputPath));

    SongSourceFile output;
    if (const OutputStatus created = output.create(*outputPath); created != OutputStatus::Done)
        return fail(console, outputFailureLine(created, *outputPath));
    for (const Warning& warning : song.warnings) console << warningLine(warning);
    writeSong(output.stream(), song);
    if (const OutputStatus committed = output.commit(); committed != OutputStatus::Done)
        return fail(console, outputFailureLine(committed, *outputPath));
    console << std::flush;
    return kExitSuccess;
}

}  // namespace

std::optional<std::string> makeOutputPath(const std::string& inputPath) {
    std::size_t cut = inputPath.size();
    for (std::size_t character = 0; character < kReplacedCharacters; ++character) {
        if (cut == 0) return std::nullopt;
        // Back over one character: its continuation bytes, then its first byte.
        std::size_t start = cut - 1;
        while (start > 0 && cut - start < 4 && isContinuationByte(inputPath[start])) --start;
        if (platform::isSeparator(inputPath[start])) return std::nullopt;
        cut = start;
    }
    return inputPath.substr(0, cut) + "asm";
}

int runModbake(const std::vector<std::string>& arguments, std::ostream& console) {
    if (arguments.size() < 2) {
        console << usageText() << std::flush;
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
