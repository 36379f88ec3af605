// The fuzz target: the whole conversion on arbitrary bytes, in memory. Besides
// not crashing, every input must either fail with one "Error: " line or give
// a well-formed song source: every pattern label the order list names is
// defined exactly once, `.loop` is defined once, and every block has as many
// row bytes per tone channel as its head line says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programs/shared/messages.h"
#include "report/facts.h"
#include "report/html_report.h"
#include "report/scan.h"
#include "report/text_report.h"
#include "song/assembled_size.h"
#include "song/convert.h"
#include "song/player_module.h"
#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The values of a "\tdb #xx,#yy,..." line.
std::vector<unsigned> valuesOf(const std::string& line) {
    std::vector<unsigned> values;
    std::size_t at = line.find('#');
    while (at != std::string::npos) {
        values.push_back(static_cast<unsigned>(std::stoul(line.substr(at + 1), nullptr, 16)));
        at = line.find('#', at + 1);
    }
    return values;
}

void checkWellFormed(const std::string& song) {
    std::istringstream lines(song);
    std::string line;
    require(std::getline(lines, line) && line == "module");
    std::vector<std::string> named;
    int loops = 0;
    while (std::getline(lines, line) && line != "\tdw 0") {
        if (line == ".loop") {
            ++loops;
            continue;
        }
        require(line.starts_with("\tdw .p"));
        named.push_back(line.substr(4));
    }
    require(loops == 1);
    require(std::getline(lines, line) && line == "\tdw .loop");

    std::map<std::string, int> defined;
    std::string label;
    std::size_t rowCount = 0;
    std::size_t rowBytes = 0;
    bool head = false;
    const auto closeBlock = [&] {
        if (!label.empty()) require(!head && rowBytes == 2 * rowCount);
    };
    while (std::getline(lines, line)) {
        if (line.starts_with(".p")) {
            closeBlock();
            label = line;
            ++defined[label];
            head = true;
            rowBytes = 0;
            continue;
        }
        require(line.starts_with("\tdb #") && !line.ends_with(","));
        const std::vector<unsigned> values = valuesOf(line);
        if (head) {
            require(values.size() == 2);
            rowCount = values[0];
            head = false;
        } else {
            require(values.size() <= 16);
            rowBytes += values.size();
        }
    }
    closeBlock();
    for (const std::string& name : named) require(defined[name] == 1);
    for (const auto& [name, count] : defined) require(count == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    modbake::report::EntryScan scan;
    const modbake::SongResult result = modbake::convertModule(modbake::ByteView(data, size), &scan);
    if (result.error) {
        const std::string text = modbake::errorLine(*result.error);
        require(text.starts_with("Error: ") && text.ends_with("\n") && text.find('\n') == text.size() - 1);
        return 0;
    }
    const modbake::Song& song = result.song;
    for (const modbake::Warning& warning : song.warnings) {
        const std::string text = modbake::warningLine(warning);
        require(text.starts_with("Warning: ") && text.ends_with("\n"));
    }
    std::ostringstream out;
    modbake::writeSong(out, song);
    checkWellFormed(out.str());

    // The report of the same reading: whole, in both forms, its total the
    // song's bytes.
    const modbake::report::Facts facts = modbake::report::gatherFacts("fuzz.xm", scan.scan(), song);
    std::uint64_t total = modbake::orderListBytes(song.orders.size());
    for (const modbake::PatternBlock& block : song.blocks) total += modbake::blockBytes(block.rowCount);
    require(facts.totalBytes == total && scan.scan().patterns.size() == scan.scan().header.patternCount);
    std::ostringstream text;
    modbake::report::writeTextReport(text, facts);
    require(text.str().ends_with("\n") && text.str().find("\nWhat could be saved") != std::string::npos);
    // The player's version, which the page carries: modbake reads it back
    // whole, with the song's order list and loop.
    modbake::report::PlayerVersion player{
        modbake::writePlayerModule(song, modbake::playerModuleFacts(result.header, "fuzz")), "fuzz-player.xm"};
    const modbake::SongResult readBack =
        modbake::convertModule(modbake::ByteView(player.module.data(), player.module.size()));
    require(!readBack.error && readBack.song.orders == song.orders && readBack.song.loopPosition == song.loopPosition);
    std::ostringstream html;
    modbake::report::writeHtmlReport(html, facts, player);
    require(html.str().ends_with("</body></html>\n"));
    return 0;
}
