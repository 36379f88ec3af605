// The page's entry: one module, named by its bare file name and read from the
// host in pieces, gives what modbake and modbake-report give when run in the
// module's folder on that name: modbake's messages and song source, the text
// report, the page and the player's version, and modbake-report's errors.
// Then its song can be played.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <emscripten.h>

#include "programs/shared/messages.h"
#include "programs/web/host_source.h"
#include "report/facts.h"
#include "report/html_report.h"
#include "report/scan.h"
#include "report/text_report.h"
#include "song/convert.h"
#include "song/player_module.h"
#include "song/song_sound.h"
#include "song/song_writer.h"
#include "system/paths.h"

namespace modbake {
namespace {

// What one module gave, each kept until the next module.
enum class Output {
    Messages,    // modbake's standard output
    SongSource,  // the song source, empty where modbake writes none
    SongSourceName,
    TextReport,  // modbake-report's standard output, and with --html
    PageReport,
    ReportErrors,   // modbake-report's standard error
    PlayerVersion,  // modbake-report --xm's standard output
    Count
};

struct Run {
    std::string outputs[static_cast<int>(Output::Count)];
    std::string& operator[](Output output) { return outputs[static_cast<int>(output)]; }
    std::optional<Song> song;
};

// The song playing: a copy of a module's, so that it plays on while other
// modules are converted.
struct Playing {
    Song song;
    std::unique_ptr<SongSound> sound;
};

Run& run() {
    static Run theRun;
    return theRun;
}

Playing& playing() {
    static Playing thePlaying;
    return thePlaying;
}

class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    void write(std::string_view text) override { text_.append(text); }

private:
    std::string& text_;
};

// modbake's run, then modbake-report's, from the one read: the lines each
// prints, and what each writes, in the order the programs make them.
int convertModuleNamed(const std::string& name, std::uint64_t size, Run& out) {
    report::EntryScan scan;
    HostSource input(size);
    SongResult converted = convertModule(input, &scan);
    if (input.readFailed()) {
        out[Output::Messages] = out[Output::ReportErrors] = errorLine(InputFailure::CantRead, name);
        return -1;
    }
    if (converted.error) {
        out[Output::Messages] = out[Output::ReportErrors] = errorLine(*converted.error);
        return -1;
    }
    const Song& song = out.song.emplace(std::move(converted.song));

    const report::Facts facts = report::gatherFacts(reportedModuleName(name, false), scan.scan(), song);
    std::ostringstream text;
    report::writeTextReport(text, facts);
    out[Output::TextReport] = text.str();
    // The player's version, as modbake-report --xm writes it, and the page's
    // link to it, as modbake-report --html names it.
    std::vector<std::uint8_t> playerVersion =
        writePlayerModule(song, playerModuleFacts(converted.header, MODBAKE_VERSION));
    out[Output::PlayerVersion].assign(playerVersion.begin(), playerVersion.end());
    std::ostringstream page;
    report::writeHtmlReport(page, facts, {std::move(playerVersion), playerModuleFileName(name)});
    out[Output::PageReport] = page.str();

    const std::optional<std::string> songSourceName = makeOutputPath(name, PathRules::Posix);
    if (!songSourceName) {
        out[Output::Messages] = errorLine(SongSourceFailure::FileNameTooShort, name);
        return -1;
    }
    out[Output::SongSourceName] = *songSourceName;
    for (const Warning& warning : song.warnings) out[Output::Messages] += warningLine(warning);
    StringSink songSource(out[Output::SongSource]);
    writeSong(songSource, song);
    return 0;
}

}  // namespace
}  // namespace modbake

extern "C" {

// Converts the module of `size` bytes that the host's readModule reads, whose
// file name is the `nameLength` bytes at `name`. Returns modbake's exit status.
EMSCRIPTEN_KEEPALIVE int modbakeConvert(const char* name, std::size_t nameLength, double size) {
    using namespace modbake;
    Run& current = run();
    current = Run{};
    const std::string path(name, nameLength);
    try {
        return convertModuleNamed(path, static_cast<std::uint64_t>(size), current);
    } catch (const std::bad_alloc&) {
        current = Run{};
        current[Output::Messages] = current[Output::ReportErrors] = errorLine(InputFailure::OutOfMemory, path);
        return -1;
    }
}

// The line for the module named by the `nameLength` bytes at `name` should
// its conversion end in a fault of the converter, asked for before the
// conversion, while the converter still works.
EMSCRIPTEN_KEEPALIVE const char* modbakeStoppedLine(const char* name, std::size_t nameLength) {
    static std::string line;
    line = modbake::conversionStoppedLine(std::string(name, nameLength));
    return line.c_str();
}

EMSCRIPTEN_KEEPALIVE int modbakeOutputCount() { return static_cast<int>(modbake::Output::Count); }

// One of the outputs of the last module: where it is, and its length.
EMSCRIPTEN_KEEPALIVE const char* modbakeOutput(int which) { return modbake::run().outputs[which].data(); }
EMSCRIPTEN_KEEPALIVE std::size_t modbakeOutputSize(int which) { return modbake::run().outputs[which].size(); }

// Starts the last module's song from its beginning; false when there is none.
EMSCRIPTEN_KEEPALIVE int modbakePlay(std::uint32_t sampleRate) {
    const modbake::Run& current = modbake::run();
    modbake::Playing& song = modbake::playing();
    song.sound.reset();
    if (!current.song) return 0;
    song.song = *current.song;
    song.sound = std::make_unique<modbake::SongSound>(song.song, sampleRate);
    return 1;
}

// The next `count` samples of the song into `out`: how many, fewer only at
// its end.
EMSCRIPTEN_KEEPALIVE std::size_t modbakeRender(float* out, std::size_t count) {
    modbake::Playing& song = modbake::playing();
    if (!song.sound) return 0;
    return song.sound->render(std::span<float>(out, count));
}
}
