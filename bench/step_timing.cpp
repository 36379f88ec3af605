// Times each step of one run of the command on a module, as the driver takes
// them: read and check, convert, create the song source, write, commit.
//   modbake_step_timing FILE.xm     (writes FILE's song source as modbake does)
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/file_io.h"
#include "app/messages.h"
#include "app/paths.h"
#include "app/song_source_file.h"
#include "song/pattern_conversion.h"
#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: modbake_step_timing FILE.xm\n");
        return 2;
    }
    const std::string input = argv[1];
    const double start = nowMs();
    modbake::ModuleFile file;
    if (file.open(input)) return 1;
    // The module is converted as it is read, so the two are timed as one.
    const modbake::SongResult converted = modbake::convertModule(file);
    file.close();
    const double read = nowMs();
    if (converted.error) {
        std::fputs(modbake::errorLine(*converted.error).c_str(), stdout);
        return 1;
    }
    const modbake::Song& song = converted.song;
    modbake::SongSourceFile output;
    const std::optional<std::string> outputPath = modbake::makeOutputPath(input);
    if (!outputPath || output.create(*outputPath, input)) return 1;
    const double created = nowMs();
    modbake::writeSong(output.stream(), song);
    const double written = nowMs();
    const bool committed = !output.commit();
    const double done = nowMs();
    std::printf("read, check and convert %.3f  create %.3f  write %.3f  commit %.3f  (ms)%s\n", read - start,
                created - read, written - created, done - written, committed ? "" : "  commit failed");
    return committed ? 0 : 1;
}
