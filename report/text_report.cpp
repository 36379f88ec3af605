/*
 * Lays out facts that were worked out beforehand as one page of plain text. The function at the
 * end calls the parts in page order on a single stream, and each part after the verdict starts
 * with a blank line and a heading. Most sentences, places and hexadecimal numbers come from the
 * wording functions, so what is settled here is layout: column widths, how many items to list and
 * when a line or a whole part is left out. Nothing passes from one part to the next but the
 * stream's formatting flags, so each table line sets its own alignment.
 */
#include "report/text_report.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "report/wording.h"

namespace modbake::report {
namespace {

constexpr int kLabelWidth = 18;
constexpr int kSizeLabelWidth = 24;  // "Patterns 0000 to FFFE" and a blank
constexpr int kNumberWidth = 8;
constexpr int kPositionWidth = 10;
constexpr int kPatternWidth = 9;
constexpr int kSpeedWidth = 7;
constexpr int kBpmWidth = 5;
constexpr int kPlayerWidth = 15;  // "out of range *" and a blank

// setw pads but does not cut, so values line up while the label and its colon stay under 18
// characters: "Restart position:" takes 17 and leaves one blank. A longer label would run into its
// value or push it right.
void field(std::ostream& out, const std::string& label, const std::string& value) {
    out << "  " << std::left << std::setw(kLabelWidth) << label + ":" << value << "\n";
}

std::string quoted(const std::string& name) { return name.empty() ? "(none)" : "\"" + name + "\""; }

std::string bytes(std::uint64_t count) { return countOf(count, "byte", "bytes"); }

void writeVerdictPart(std::ostream& out, const Facts& facts) {
    out << "What the player plays\n";
    for (const std::string& sentence : facts.verdictSentences) out << "  " << sentence << "\n";
    out << "  " << trackerLengthText(facts) << "\n";
    out << "  " << playerLengthText(facts) << "\n";
    for (const WalkDifference difference : facts.tracker.libxmpDiffers)
        out << "  " << walkDifferenceText(difference) << "\n";
}

// Both facts.scan and facts.song are read without a check, so they must be set before the report
// is written.
void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.scan->header;
    const Song& song = *facts.song;
    out << "\nThe song\n";
    field(out, "Module name", quoted(facts.moduleName));
    field(out, "Tracker name", quoted(facts.trackerName));
    field(out, "XM version", versionText(header.version));
    field(out, "Channels", std::to_string(header.channelCount));
    field(out, "Stored patterns", std::to_string(header.patternCount));
    field(out, "Order positions", std::to_string(song.orders.size()));
    // The position comes from the converted song, not from the header, whose restart position may
    // lie past the end. It must be below orders.size() unless the order list is empty, in which
    // case pattern 0 is shown.
    field(out, "Restart position",
          trackerHex(song.loopPosition) + " (pattern " +
              trackerHex(song.orders.empty() ? 0 : song.orders[song.loopPosition]) + ")");
    field(out, "Speed", std::to_string(header.defaultTempo) + " ticks a row at the start");
    std::string bpms = std::to_string(header.defaultBpm) + " at the start";
    // Entry 0 is passed over because the header's BPM already opens the text; each later entry
    // must have a place, since it is dereferenced. With kPlacesShown at 8, k runs from 1 to 8, so
    // nine entries are shown in full and a tenth brings the ellipsis.
    for (std::size_t k = 1; k < facts.bpms.size() && k <= kPlacesShown; ++k)
        bpms += ", " + std::to_string(facts.bpms[k].bpm) + " at " +
                spotPlace(Spot{facts.bpms[k].place->pattern, std::nullopt,
                               Mark{facts.bpms[k].place->row, facts.bpms[k].place->channel}});
    if (facts.bpms.size() > kPlacesShown + 1) bpms += ", …";
    field(out, "BPM", bpms + "; the player has no BPM, only its speed");
}

// The kinds are printed in the order they stand in facts.kinds. Nothing is sorted here, so the
// heading holds only while the facts are sorted by the rows each kind touches.
void writeKindsPart(std::ostream& out, const Facts& facts) {
    out << "\nWhat differs, the kind that touches most of the song first\n";
    if (facts.kinds.empty()) out << "  Nothing: the player plays all that the module holds, as a tracker does.\n";
    for (const KindFacts& kind : facts.kinds) {
        out << "  " << kindTitle(kind.kind, kind.count) << "; on " << countOf(kind.rowsTouched, "row", "rows")
            << " of the song";
        std::string channels;
        for (const ChannelCount& channel : kind.byChannel)
            channels +=
                (channels.empty() ? "" : ", ") + channelName(channel.channel) + ": " + std::to_string(channel.count);
        // A split by channel says something only with two channels or more; one channel gets the
        // shorter "all on" form, and an empty list adds nothing.
        if (kind.byChannel.size() > 1) out << " (" << channels << ")";
        if (kind.byChannel.size() == 1) out << ", all on " << channelName(kind.byChannel[0].channel);
        out << "\n    Fix: " << fixLine(kind.kind) << "\n";
        for (const Spot& spot : kind.first) out << "    " << spotPlace(spot) << ": " << spotDetail(spot, facts) << "\n";
        if (kind.count > kind.first.size()) out << "    …\n";
    }
}

// The lines are gathered before anything is written, so that a module without such effects gets no
// heading either.
void writeEffectsPart(std::ostream& out, const Facts& facts) {
    const EffectTally& effects = facts.scan->effects;
    std::string lines;
    // The effect's character is the first one of effectText: type 10 with parameter 0 starts with
    // A, which gives "(Axx)". This works because each type below kEffectTypes is written as a
    // single character.
    for (std::size_t type = 0; type < kEffectTypes; ++type)
        if (effects.byType[type] != 0)
            lines += "  " + effectTypeName(static_cast<std::uint8_t>(type)) + " (" +
                     effectText(static_cast<std::uint8_t>(type), 0).substr(0, 1) +
                     "xx): " + std::to_string(effects.byType[type]) + "\n";
    // substr(1) drops the leading zero of a two-digit number, so command 9 becomes "E9x" rather
    // than "E09x".
    for (std::size_t command = 0; command < kExtendedEffects; ++command)
        if (effects.extended[command] != 0)
            lines += "  " + extendedEffectName(static_cast<std::uint8_t>(command)) + " (E" +
                     trackerHex(command).substr(1) + "x): " + std::to_string(effects.extended[command]) + "\n";
    if (effects.unknown != 0) lines += "  effects of no known type: " + std::to_string(effects.unknown) + "\n";
    if (lines.empty()) return;
    out << "\nEffects the player does not play, by name\n" << lines;
}

void writeWalkPart(std::ostream& out, const Facts& facts) {
    out << "\nThe song's course in a tracker (Bxx, Dxx, E6x, EEx)\n";
    const auto& events = facts.tracker.events;
    if (events.empty()) {
        out << "  The tracker plays the order list from start to end, as the player does.\n";
        return;
    }
    for (std::size_t k = 0; k < events.size() && k < kPlacesShown; ++k) {
        const CourseEvent& event = events[k];
        out << "  " << spotPlace(Spot{event.pattern, event.position, courseMark(event)}) << ": "
            << courseMeaning(event, facts) << "\n";
    }
    // The number is the total and not what remains: ten effects give eight lines and then "10
    // effects in all".
    if (events.size() > kPlacesShown) out << "  … " << countOf(events.size(), "effect", "effects") << " in all\n";
}

// The speeds a pattern sets after its first row, each swing as one item.
std::string speedsAfterFirstRow(const PatternScan& pattern) {
    std::string text;
    for (const SpeedChange& change : speedChangesAfterFirstRow(pattern)) {
        if (!text.empty()) text += ", ";
        // The last row of a swing is inclusive, hence the minus one: a swing of 8 rows from row 4
        // is shown as row 04 to 0B.
        if (const Swing* swing = change.swing)
            text += "a swing from row " + trackerHex(swing->firstRow) + " to " +
                    trackerHex(swing->firstRow + swing->rows - 1) + ", Speed " + std::to_string(swing->firstSpeed) +
                    " and " + std::to_string(swing->secondSpeed) + " in turn";
        else
            text += "row " + trackerHex(change.row) + " Speed " + std::to_string(change.speed);
    }
    return text;
}

void writeTempoPart(std::ostream& out, const Facts& facts) {
    out << "\nSpeed (ticks a row) and BPM at each order position\n";
    out << "  " << std::left << std::setw(kPositionWidth) << "position" << std::setw(kPatternWidth) << "pattern"
        << std::setw(kSpeedWidth) << "Speed" << std::setw(kBpmWidth) << "BPM" << std::setw(kPlayerWidth) << "player"
        << "later in the pattern, in a tracker\n";
    for (const PositionTempo& tempo : facts.tempos) {
        const std::string player =
            playerTempoText(tempo.playerTempo) + (tempo.difference == TempoDifference::None ? "" : " *");
        const std::string later = tempo.scan != nullptr ? speedsAfterFirstRow(*tempo.scan) : std::string();
        // The line is built apart from the output so that its end can be trimmed: the player
        // column is padded to 15 characters, which would leave trailing blanks wherever no later
        // speed follows. The position is printed first, so there is text to stop the trim.
        std::ostringstream line;
        line << "  " << std::left << std::setw(kPositionWidth) << trackerHex(tempo.position) << std::setw(kPatternWidth)
             << trackerHex(tempo.pattern) << std::setw(kSpeedWidth) << tempo.trackerTempo << std::setw(kBpmWidth)
             << tempo.trackerBpm << std::setw(kPlayerWidth) << player << later;
        std::string text = line.str();
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    }
    out << "The Speed and BPM are a tracker's at the pattern's first row; the player has one speed a pattern.\n";
    out << "Where the two differ at a position's first row (*):\n";
    bool any = false;
    for (const PositionTempo& tempo : facts.tempos) {
        if (tempo.difference == TempoDifference::None) continue;
        out << "  position " << trackerHex(tempo.position) << " (pattern " << trackerHex(tempo.pattern)
            << "): " << tempoReason(tempo.difference) << "\n";
        any = true;
    }
    if (!any) out << "  Nowhere.\n";
}

void writeWarningsPart(std::ostream& out, const Facts& facts) {
    out << "\nmodbake's warnings, as modbake writes them (ptn and row in hexadecimal, chn counts from 0)\n";
    if (facts.warnings.empty()) out << "  None.\n";
    for (const WarningGroup& group : facts.warnings) {
        out << "  " << warningMeaning(group, facts) << "\n";
        // The places may be empty, as for a restart position, which belongs to no pattern; the
        // indented line is then left out.
        if (const std::string places = warningPlaces(group); !places.empty()) out << "    " << places << "\n";
    }
}

// Runs of blocks with consecutive pattern numbers that `alike` says are
// alike; `each` gets the first and last of each run, a run shorter than
// kShortestRange one block at a time, so that thousands of alike patterns
// take one line.
template <typename Alike, typename Each>
void forEachRun(const std::vector<BlockFacts>& blocks, Alike alike, Each each) {
    constexpr std::size_t kShortestRange = 16;
    for (std::size_t first = 0; first < blocks.size();) {
        std::size_t last = first;
        // Each candidate is compared with the first block of the run, not with its neighbour, so
        // all blocks of a run match the one passed on as its first. A gap in the pattern numbers
        // ends the run as well.
        while (last + 1 < blocks.size() && blocks[last + 1].index == blocks[last].index + 1 &&
               alike(blocks[first], blocks[last + 1]))
            ++last;
        // Fifteen alike patterns are given one at a time, sixteen as one range. After a short run
        // the search starts again at the next block, which repeats fewer than sixteen comparisons
        // a block.
        if (last - first + 1 < kShortestRange) last = first;
        each(blocks[first], blocks[last]);
        first = last + 1;
    }
}

std::string patternsText(const BlockFacts& first, const BlockFacts& last) {
    if (first.index == last.index) return "Pattern " + trackerHex(first.index);
    return "Patterns " + trackerHex(first.index) + " to " + trackerHex(last.index);
}

// The bytes of a run, whose blocks lie together in the facts.
std::uint64_t bytesOfRun(const BlockFacts& first, const BlockFacts& last) {
    std::uint64_t sum = 0;
    // The pointer steps from one argument to the other, so both must be elements of the same
    // vector with first not after last. Copies of the blocks would not do.
    for (const BlockFacts* block = &first; block <= &last; ++block) sum += block->bytes;
    return sum;
}

void writeSizePart(std::ostream& out, const Facts& facts) {
    out << "\nSize once assembled, in bytes\n";
    // std::right stays set on the stream after the number, so each line has to begin with
    // std::left or its labels would shift to the right of their columns.
    const auto line = [&](const std::string& what, const std::string& detail, std::uint64_t count) {
        out << "  " << std::left << std::setw(kSizeLabelWidth) << what << std::setw(kSizeLabelWidth) << detail
            << std::right << std::setw(kNumberWidth) << count << "\n";
    };
    line("Order list", countOf(facts.song->orders.size(), "position", "positions"), facts.orderBytes);
    forEachRun(
        facts.blocks, [](const BlockFacts& a, const BlockFacts& b) { return a.rowCount == b.rowCount; },
        [&](const BlockFacts& first, const BlockFacts& last) {
            const std::string rows = countOf(first.rowCount, "row", "rows");
            line(patternsText(first, last), first.index == last.index ? rows : rows + " each", bytesOfRun(first, last));
        });
    line("Total", "", facts.totalBytes);
    if (const std::string note = refusedSizeNote(facts); !note.empty()) out << "  " << note << "\n";

    out << "\nWhat could be saved (one played copy of identical patterns is kept)\n";
    // Patterns with a twin join in one run only when they name the same one: 4 to 23, all the same
    // as pattern 3, take one line, while a change of twin starts another. Two blocks without a
    // twin compare equal too.
    const auto savedAlike = [](const BlockFacts& a, const BlockFacts& b) {
        return a.savable == b.savable && a.played == b.played && a.sameAs == b.sameAs;
    };
    forEachRun(facts.blocks, savedAlike, [&](const BlockFacts& first, const BlockFacts& last) {
        // Runs that save nothing are dropped here rather than before the grouping, since
        // forEachRun needs the whole list to see which pattern numbers follow each other.
        if (!first.savable) return;
        const bool one = first.index == last.index;
        out << "  " << patternsText(first, last) << (one ? " is " : " are ");
        if (!first.played) out << "stored but never in the order list";
        if (!first.played && first.sameAs) out << ", and ";
        if (first.sameAs) out << "the same as pattern " << trackerHex(*first.sameAs) << " as the player stores it";
        out << ": " << bytes(bytesOfRun(first, last)) << "\n";
    });
    if (facts.savableBytes != 0)
        out << "  Up to " << bytes(facts.savableBytes) << " in all.\n";
    else
        out << "  Nothing: every pattern is played and no two are the same.\n";
}

}  // namespace

// The note on numbers goes ahead of the parts because they use hexadecimal places and channels
// from 1 without saying so again.
void writeTextReport(std::ostream& out, const Facts& facts) {
    out << "modbake-report: " << facts.source << ", module " << quoted(facts.moduleName) << "\n";
    out << numbersNote() << "\n\n";
    writeVerdictPart(out, facts);
    writeSongPart(out, facts);
    writeKindsPart(out, facts);
    writeEffectsPart(out, facts);
    writeWalkPart(out, facts);
    writeTempoPart(out, facts);
    writeWarningsPart(out, facts);
    writeSizePart(out, facts);
}

}  // namespace modbake::report
