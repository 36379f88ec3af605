#include "report/text_report.h"

#include <iomanip>

#include "report/wording.h"

namespace modbake::report {
namespace {

constexpr int kLabelWidth = 18;
constexpr int kNumberWidth = 8;
constexpr int kPositionWidth = 10;
constexpr int kPatternWidth = 9;
constexpr std::size_t kPlacesALine = 4;

void field(std::ostream& out, const std::string& label, const std::string& value) {
    out << "  " << std::left << std::setw(kLabelWidth) << label + ":" << value << "\n";
}

std::string quoted(const std::string& name) { return name.empty() ? "(none)" : "\"" + name + "\""; }

std::string bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.scan->header;
    const Song& song = *facts.song;
    out << "The song\n";
    field(out, "Module name", quoted(facts.moduleName));
    field(out, "Tracker name", quoted(facts.trackerName));
    field(out, "XM version", versionText(header.version));
    field(out, "Channels", std::to_string(header.channelCount));
    field(out, "Stored patterns", std::to_string(header.patternCount));
    field(out, "Order positions", std::to_string(song.orders.size()));
    field(out, "Loop position",
          hex(song.loopPosition) + " (pattern " + hex(song.orders.empty() ? 0 : song.orders[song.loopPosition]) + ")");
    out << "\nmodbake's warnings\n";
    if (facts.warnings.empty()) out << "  None.\n";
    for (const WarningGroup& group : facts.warnings) {
        out << "  " << warningMeaning(group, facts) << "\n";
        if (const std::string places = warningPlaces(group); !places.empty()) out << "    " << places << "\n";
    }
}

void writeSizePart(std::ostream& out, const Facts& facts) {
    out << "\nSize once assembled, in bytes\n";
    const auto line = [&](const std::string& what, const std::string& detail, std::uint64_t count) {
        out << "  " << std::left << std::setw(kLabelWidth) << what << std::setw(kLabelWidth) << detail << std::right
            << std::setw(kNumberWidth) << count << "\n";
    };
    line("Order list", std::to_string(facts.song->orders.size()) + " positions", facts.orderBytes);
    for (const BlockFacts& block : facts.blocks)
        line("Pattern " + hex(block.index), std::to_string(block.rowCount) + " rows", block.bytes);
    line("Total", "", facts.totalBytes);

    out << "\nWhat could be saved\n";
    bool any = false;
    for (const BlockFacts& block : facts.blocks) {
        if (!block.played) {
            out << "  Pattern " << hex(block.index) << " is stored but never in the order list: " << bytes(block.bytes)
                << "\n";
            any = true;
        }
        if (block.sameAs) {
            out << "  Pattern " << hex(block.index) << " is the same block as pattern " << hex(*block.sameAs) << ": "
                << bytes(block.bytes) << "\n";
            any = true;
        }
    }
    if (any)
        out << "  Up to " << bytes(facts.savableBytes) << " in all.\n";
    else
        out << "  Nothing: every block is played and no two are the same.\n";
}

void writeTempoPart(std::ostream& out, const Facts& facts) {
    out << "\nTempo (ticks per row) at each order position\n";
    out << "  position  pattern  tracker  player\n";
    for (const PositionTempo& tempo : facts.tempos) {
        out << "  " << std::left << std::setw(kPositionWidth) << hex(tempo.position) << std::setw(kPatternWidth)
            << hex(tempo.pattern) << std::setw(kPatternWidth) << tempo.trackerTempo
            << playerTempoText(tempo.playerTempo) << (tempo.difference == TempoDifference::None ? "" : "  *") << "\n";
    }
    out << "Where the two differ (the tracker's tempo at the pattern's first row, the player's for the whole "
           "pattern):\n";
    bool any = false;
    for (const PositionTempo& tempo : facts.tempos) {
        if (tempo.difference == TempoDifference::None) continue;
        out << "  position " << hex(tempo.position) << " (pattern " << hex(tempo.pattern)
            << "): " << tempoReason(tempo.difference) << "\n";
        any = true;
    }
    if (!any) out << "  Nowhere.\n";
}

void writeLeftOutPart(std::ostream& out, const Facts& facts) {
    out << "\nWhat the player leaves out\n";
    bool any = false;
    for (std::size_t k = 0; k < kLeftOutKinds; ++k) {
        const LeftOutTally& tally = facts.scan->leftOut[k];
        if (tally.count == 0) continue;
        any = true;
        out << "  " << tally.count << " " << leftOutTitle(static_cast<LeftOut>(k)) << ":";
        for (std::size_t p = 0; p < tally.first.size(); ++p)
            out << (p % kPlacesALine == 0 ? "\n    " : ", ") << placeText(tally.first[p]);
        out << (tally.count > tally.first.size() ? ", ..." : "") << "\n";
    }
    if (!any) out << "  Nothing: the player plays all that the module holds.\n";
}

}  // namespace

void writeTextReport(std::ostream& out, const Facts& facts) {
    out << "modbake-report: " << facts.source << "\n\n";
    writeSongPart(out, facts);
    writeSizePart(out, facts);
    writeTempoPart(out, facts);
    writeLeftOutPart(out, facts);
}

}  // namespace modbake::report
