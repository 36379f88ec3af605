#include "app/driver.h"

#include "app/file_io.h"
#include "song/song_source.h"
#include "xm/module_reader.h"

namespace modbake {
namespace {

constexpr const char* kBanner = "modbake converter by the modbake authors (modbake-authors@example.org) 03'11\n";
constexpr const char* kUsage = "Usage: modbake filename.xm\n";
constexpr std::size_t kReplacedSuffix = 2;

int fail(std::ostream& console, const std::string& line) {
    console << line << std::flush;
    return kExitFailure;
}

}  // namespace

std::optional<std::string> makeOutputPath(const std::string& inputPath) {
    if (inputPath.size() < kReplacedSuffix) return std::nullopt;
    return inputPath.substr(0, inputPath.size() - kReplacedSuffix) + "asm";
}

int runModbake(const std::vector<std::string>& arguments, std::ostream& console) {
    if (arguments.size() < 2) {
        console << kBanner << kUsage << std::flush;
        return kExitSuccess;
    }
    const std::string& inputPath = arguments[1];

    const LoadedFile input = loadFile(inputPath);
    if (input.status == LoadStatus::CantOpen) return fail(console, "Error: Can't open file " + inputPath + "\n");
    if (input.status == LoadStatus::CantRead) return fail(console, "Error: Can't read file " + inputPath + "\n");

    const ModuleResult checked = readModule(ModuleImage(input.bytes.get(), input.size));
    if (checked.error) return fail(console, errorText(*checked.error));

    const std::optional<std::string> outputPath = makeOutputPath(inputPath);
    if (!outputPath)
        return fail(console, "Error: File name " + inputPath + " is too short to name the song source after it\n");

    SongSourceFile output;
    if (!output.create(*outputPath)) return fail(console, "Error: Can't create file " + *outputPath + "\n");
    writeSongSource(output.stream(), console, checked.module);
    switch (output.commit()) {
        case CommitStatus::Committed:
            break;
        case CommitStatus::CantCreate:
            return fail(console, "Error: Can't create file " + *outputPath + "\n");
        case CommitStatus::CantWrite:
            return fail(console, "Error: Can't write file " + *outputPath + "\n");
    }
    console << std::flush;
    return kExitSuccess;
}

}  // namespace modbake
