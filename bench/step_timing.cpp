// Times each step of one run of the command on a module, as the driver takes
// them: read and check, convert, create the song source, write, commit.
//   modbake_step_timing FILE.xm     (writes FILE's song source as modbake does)
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "programs/shared/messages.h"
#include "programs/shared/read_song.h"
#include "programs/shared/song_source_file.h"
#include "song/song_writer.h"
#include "system/paths.h"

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
    // The module is converted as it is read, so the two are timed as one.
    const modbake::ReadSongResult result = modbake::readSong(input);
    const double read = nowMs();
    if (result.inputFailure) {
        std::fputs(modbake::errorLine(*result.inputFailure, input).c_str(), stdout);
        return 1;
    }
    if (result.readError) {
        std::fputs(modbake::errorLine(*result.readError).c_str(), stdout);
        return 1;
    }
    const modbake::Song& song = result.song;
    modbake::SongSourceFile output;
    const std::optional<std::string> songSourcePath = modbake::makeOutputPath(input);
    if (!songSourcePath || output.create(*songSourcePath, input, result.module)) return 1;
    const double created = nowMs();
    modbake::writeSong(output.text(), song);
    const double written = nowMs();
    const bool committed = !output.commit();
    const double done = nowMs();
    std::printf("read, check and convert %.3f  create %.3f  write %.3f  commit %.3f  (ms)%s\n", read - start,
                created - read, written - created, done - written, committed ? "" : "  commit failed");
    return committed ? 0 : 1;
}
