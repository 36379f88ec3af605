#include "support/report_support.h"

#include <sstream>

#include "report/facts.h"
#include "report/html_report.h"
#include "report/scan.h"
#include "report/text_report.h"
#include "song/song_writer.h"

namespace modbake::fixture {

Report reportInMemory(const Bytes& module, const std::string& source) {
    Report result;
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(module.data(), module.size()), &scan);
    if (converted.error) {
        result.error = converted.error;
        return result;
    }
    const report::Facts facts = report::gatherFacts(source, scan.scan(), converted.song);
    std::ostringstream text;
    report::writeTextReport(text, facts);
    std::ostringstream html;
    report::writeHtmlReport(html, facts);
    std::ostringstream song;
    writeSong(song, converted.song);
    result.text = text.str();
    result.html = html.str();
    result.totalBytes = facts.totalBytes;
    result.songSource = song.str();
    return result;
}

}  // namespace modbake::fixture
