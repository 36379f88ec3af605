// Times each step of one run of the command on a module, as the driver takes
// them: load, check, create the song source, convert, commit, release.
//   modbake_step_timing FILE.xm     (writes FILE's song source as modbake does)
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/file_io.h"
#include "song/song_source.h"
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
    modbake::LoadedFile file = modbake::loadFile(input);
    const double loaded = nowMs();
    const modbake::ModuleResult module = modbake::readModule(modbake::ModuleImage(file.bytes.get(), file.size));
    const double checked = nowMs();
    if (module.error) {
        std::cout << modbake::errorText(*module.error);
        return 1;
    }
    modbake::SongSourceFile output;
    if (!output.create(input.substr(0, input.size() - 2) + "asm")) return 1;
    const double created = nowMs();
    modbake::writeSongSource(output.stream(), std::cout, module.module);
    const double converted = nowMs();
    const bool committed = output.commit() == modbake::CommitStatus::Committed;
    const double done = nowMs();
    file.bytes.reset();
    const double released = nowMs();
    std::printf("load %.3f  check %.3f  create %.3f  convert %.3f  commit %.3f  release %.3f  (ms)%s\n",
                loaded - start, checked - loaded, created - checked, converted - created, done - converted,
                released - done, committed ? "" : "  commit failed");
    return committed ? 0 : 1;
}
