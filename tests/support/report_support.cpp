/*
 * Converts a module in memory and gathers its report facts, then renders the text report, the HTML
 * page and the song source. The conversion feeds a scan as it reads, and the facts are drawn from
 * that scan and the converted song. A refused module therefore stops after the first step, with
 * its error alone.
 */
#include "support/report_support.h"

#include <algorithm>
#include <sstream>

#include "report/html_report.h"
#include "report/text_report.h"
#include "song/player_module.h"
#include "song/song_writer.h"

namespace modbake::fixture {

Report reportInMemory(const Bytes& module, const std::string& source) {
    Report result;
    const auto gathered = factsOf(module, source);
    if (gathered->converted.error) {
        result.error = gathered->converted.error;
        return result;
    }
    std::ostringstream text;
    report::writeTextReport(text, gathered->facts);
    std::ostringstream html;
    // The page's link, named as modbake-report names it.
    const std::string path = source == "standard input" ? "" : source;
    // The page takes the player module's bytes and a file name, made from an empty path when the
    // module came from standard input.
    report::writeHtmlReport(
        html, gathered->facts,
        {writePlayerModule(gathered->converted.song, playerModuleFacts(gathered->converted.header, MODBAKE_VERSION)),
         playerModuleFileName(path)});
    std::ostringstream song;
    writeSong(song, gathered->converted.song);
    result.text = text.str();
    result.html = html.str();
    result.totalBytes = gathered->facts.totalBytes;
    result.songSource = song.str();
    return result;
}

std::unique_ptr<GatheredFacts> factsOf(const Bytes& module, const std::string& source) {
    auto gathered = std::make_unique<GatheredFacts>();
    gathered->converted = convertModule(ByteView(module.data(), module.size()), &gathered->scan);
    // A refused module keeps default facts, so callers must test converted.error before they read
    // them.
    if (!gathered->converted.error)
        gathered->facts = report::gatherFacts(source, gathered->scan.scan(), gathered->converted.song);
    return gathered;
}

// The pointer leads into facts.kinds, so it holds only while those facts live unchanged.
const report::KindFacts* kindIn(const report::Facts& facts, report::Difference kind) {
    const auto found = std::find_if(facts.kinds.begin(), facts.kinds.end(),
                                    [&](const report::KindFacts& k) { return k.kind == kind; });
    return found != facts.kinds.end() ? &*found : nullptr;
}

}  // namespace modbake::fixture
