/*
 * Lays out finished Facts as a plain text report. The sentences come mostly from the wording
 * functions, while the code here decides the order of the parts, the column widths and which lines
 * are left out when there is nothing to say. writeTextReport calls one function per part, and each
 * writes straight to the stream. The size part first groups alike patterns through forEachRun, so
 * a module with thousands of them still gives a short list. Alignment set on the stream persists
 * from one write to the next, so every padded line sets its own.
 */
#include "report/text_report.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "report/wording.h"

namespace modbake::report {
namespace {

// "Restart position:" takes 17 characters, so the longest label still leaves one blank before its
// value.
constexpr int kLabelWidth = 18;
constexpr int kSizeLabelWidth = 24;  // "Patterns 0000 to FFFE" and a blank
constexpr int kNumberWidth = 8;
constexpr int kPositionWidth = 10;
constexpr int kPatternWidth = 9;
constexpr int kSpeedWidth = 7;
constexpr int kBpmWidth = 5;
constexpr int kPlayerWidth = 15;  // "out of range *" and a blank

void field(std::ostream& out, const std::string& label, const std::string& value) {
    // The colon is joined to the label first because setw pads only the next item; written
    // separately, it would land after the padding.
    out << "  " << std::left << std::setw(kLabelWidth) << label + ":" << value << "\n";
}

// A missing name prints without quotes, which tells it apart from a module really named "(none)".
std::string quoted(const std::string& name) { return name.empty() ? "(none)" : "\"" + name + "\""; }

std::string bytes(std::uint64_t count) { return countOf(count, "byte", "bytes"); }

void writeVerdictPart(std::ostream& out, const Facts& facts) {
    out << "What the player plays\n";
    for (const std::string& sentence : verdictSentences(facts)) out << "  " << sentence << "\n";
    // An empty text means there is no size to warn of, and no line is written.
    if (const std::string size = sizeWarningText(facts); !size.empty()) out << "  " << size << "\n";
    out << "  " << trackerLengthText(facts) << "\n";
    out << "  " << playerLengthText(facts) << "\n";
    for (const WalkDifference difference : facts.tracker.libxmpDiffers)
        out << "  " << walkDifferenceText(difference) << "\n";
}

void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.header;
    out << "\nThe song\n";
    field(out, "Module name", quoted(facts.moduleName));
    field(out, "Tracker name", quoted(facts.trackerName));
    field(out, "XM version", versionText(header.version));
    field(out, "Channels", std::to_string(header.channelCount));
    field(out, "Stored patterns", std::to_string(header.patternCount));
    // Counts the orders held in the facts, not a number declared in the header.
    field(out, "Order positions", std::to_string(facts.orders.size()));
    field(out, "Restart position", restartText(facts));
    field(out, "Speed", startSpeedText(facts));
    field(out, "BPM", bpmsText(facts));
}

void writeKindsPart(std::ostream& out, const Facts& facts) {
    out << "\nWhat differs\n";
    if (facts.kinds.empty())
        out << "  Nothing: the player plays all that the module holds, as a tracker does.\n";
    else
        out << "  " << rankingNote() << "\n";
    for (const KindFacts& kind : facts.kinds) {
        out << "  " << kindTitle(kind.kind, kind.count) << "; " << measureText(kind);
        // Several channels go in parentheses as a breakdown of the count, while a single one
        // simply follows the measure. With no channels listed, neither is written.
        if (kind.byChannel.size() > 1) out << " (" << byChannelText(kind) << ")";
        if (kind.byChannel.size() == 1) out << ", " << byChannelText(kind);
        out << "\n    Fix: " << fixLine(kind, facts) << "\n";
        for (const Spot& spot : kind.first) out << "    " << spotPlace(spot) << ": " << spotDetail(spot, facts) << "\n";
        // Shows that the places above are only the first ones: 9 marks with 5 places listed get
        // the ellipsis, 5 marks with 5 places do not.
        if (kind.count > kind.first.size()) out << "    …\n";
    }
}

void writeEffectsPart(std::ostream& out, const Facts& facts) {
    const std::vector<std::string> counts = effectCounts(facts.effects);
    // The heading belongs to the list, so both are left out when nothing was counted. The ignored
    // volumes below work the same way, and the whole part can be empty.
    if (!counts.empty()) {
        out << "\nEffects the player does not play, by name\n";
        for (const std::string& count : counts) out << "  " << count << "\n";
    }
    if (const std::string ignored = ignoredVolumesText(facts); !ignored.empty())
        out << "\nIgnored by FT2 and the player alike\n  " << ignored << "\n";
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
        // The event is recast as a Spot so that its place reads just as in the list of
        // differences.
        out << "  " << spotPlace(Spot{event.pattern, event.position, courseMark(event)}) << ": "
            << courseMeaning(event, facts) << "\n";
    }
    // Gives the total, not the remainder: with 30 events the line says 30, including those listed
    // above.
    if (events.size() > kPlacesShown) out << "  … " << countOf(events.size(), "effect", "effects") << " in all\n";
}

void writeSpeedPart(std::ostream& out, const Facts& facts) {
    out << "\nSpeed (ticks a row) and BPM at each order position\n";
    out << "  " << std::left << std::setw(kPositionWidth) << "position" << std::setw(kPatternWidth) << "pattern"
        << std::setw(kSpeedWidth) << "Speed" << std::setw(kBpmWidth) << "BPM" << std::setw(kPlayerWidth) << "player"
        << "later in the pattern, in a tracker\n";
    for (const PositionSpeed& speed : facts.speeds) {
        // The star is joined to the player's speed so that both share one padded column; it points
        // to the reasons listed below the table.
        const std::string player =
            playerSpeedText(speed.playerSpeed) + (speed.difference == SpeedDifference::None ? "" : " *");
        // blockOf can return null, in which case the row is written without later speed changes.
        const BlockFacts* block = facts.blockOf(speed.pattern);
        // A pattern's speed changes are named once, at the first position
        // that plays it.
        const bool first = block != nullptr && block->firstPosition == speed.position;
        const std::string later = first ? speedChangesText(block->speedChanges) : std::string();
        // The line is built apart from the output so that its trailing blanks can be cut. Without
        // later changes, it would end in the padding of the player column.
        std::ostringstream line;
        line << "  " << std::left << std::setw(kPositionWidth) << trackerHex(speed.position) << std::setw(kPatternWidth)
             << trackerHex(speed.pattern) << std::setw(kSpeedWidth) << speed.trackerSpeed << std::setw(kBpmWidth)
             << speed.trackerBpm << std::setw(kPlayerWidth) << player << later;
        std::string text = line.str();
        // The position is on every line, so a non-blank character is always found and only the
        // padding after it goes.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    }
    out << "The Speed and BPM are a tracker's at the pattern's first row; the player has one speed a pattern. A "
           "pattern's later speed changes are named at the first position that plays it.\n";
    out << "Where the two differ at a position's first row (*):\n";
    // A second pass over the same positions explains the starred ones, and the flag lets the list
    // say so when there are none.
    bool any = false;
    for (const PositionSpeed& speed : facts.speeds) {
        if (speed.difference == SpeedDifference::None) continue;
        out << "  position " << trackerHex(speed.position) << " (pattern " << trackerHex(speed.pattern)
            << "): " << speedReason(speed.difference) << "\n";
        any = true;
    }
    if (!any) out << "  Nowhere.\n";
}

void writeWarningsPart(std::ostream& out, const Facts& facts) {
    out << "\nmodbake's warnings, as modbake writes them (ptn and row in hexadecimal, chn counts from 0)\n";
    if (facts.warnings.empty()) out << "  None.\n";
    for (const WarningGroup& group : facts.warnings) {
        out << "  " << warningMeaning(group, facts) << "\n";
        // A group without places gets its meaning alone, with no blank indented line.
        if (const std::string places = warningPlaces(group); !places.empty()) out << "    " << places << "\n";
    }
}

// Runs of blocks with consecutive pattern numbers that `alike` says are
// alike; `each` gets the first and last of each run, a run shorter than
// kShortestRange one block at a time, so that thousands of alike patterns
// take one line.
template <typename Alike, typename Each>
void forEachRun(const std::vector<BlockFacts>& blocks, Alike alike, Each each) {
    // Twenty alike blocks with indices 0 to 19 give one call with the first and last. Fifteen give
    // fifteen calls, each with the same block twice.
    constexpr std::size_t kShortestRange = 16;
    for (std::size_t first = 0; first < blocks.size();) {
        std::size_t last = first;
        // Each candidate is compared with the run's first block, so whatever the caller prints
        // from the first holds for the whole run. A gap in the indices ends the run too.
        while (last + 1 < blocks.size() && blocks[last + 1].index == blocks[last].index + 1 &&
               alike(blocks[first], blocks[last + 1]))
            ++last;
        // Falling back to one block makes the loop go on from the very next one, so no block is
        // skipped or passed twice.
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
    // Walks by address from first to last, so both must be elements of the same vector and not
    // copies. forEachRun passes them on by reference, and the lambdas calling this take them that
    // way.
    for (const BlockFacts* block = &first; block <= &last; ++block) sum += block->bytes;
    return sum;
}

void writeSizePart(std::ostream& out, const Facts& facts) {
    out << "\nSize once assembled, in bytes\n";
    // Pads two columns on the left and sets the number to the right, so that the digits of all
    // lines up to the total align.
    const auto line = [&](const std::string& what, const std::string& detail, std::uint64_t count) {
        out << "  " << std::left << std::setw(kSizeLabelWidth) << what << std::setw(kSizeLabelWidth) << detail
            << std::right << std::setw(kNumberWidth) << count << "\n";
    };
    line("Order list", countOf(facts.orders.size(), "position", "positions"), facts.orderBytes);
    // Only the row count has to match here. Blocks in a run may differ in bytes, which is why
    // their sizes are summed rather than multiplied.
    forEachRun(
        facts.blocks, [](const BlockFacts& a, const BlockFacts& b) { return a.rowCount == b.rowCount; },
        [&](const BlockFacts& first, const BlockFacts& last) {
            const std::string rows = countOf(first.rowCount, "row", "rows");
            line(patternsText(first, last), first.index == last.index ? rows : rows + " each", bytesOfRun(first, last));
        });
    line("Total", "", facts.totalBytes);
    if (const std::string note = refusedSizeNote(facts); !note.empty()) out << "  " << note << "\n";

    out << "\nWhat could be saved (one played copy of identical patterns is kept)\n";
    // Compares everything the sentence below states, so that one sentence is true of each pattern
    // in the run.
    const auto savedAlike = [](const BlockFacts& a, const BlockFacts& b) {
        return a.savable == b.savable && a.played == b.played && a.sameAs == b.sameAs;
    };
    forEachRun(facts.blocks, savedAlike, [&](const BlockFacts& first, const BlockFacts& last) {
        // Testing the first block is enough, since savedAlike lets no run mix savable blocks with
        // others.
        if (!first.savable) return;
        const bool one = first.index == last.index;
        out << "  " << patternsText(first, last) << (one ? " is " : " are ");
        if (!first.played) out << "stored but never in the order list";
        // Both reasons can apply at once: "stored but never in the order list, and the same as
        // pattern ..." is then one sentence.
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

// The title lines end with a blank line, so the verdict part starts without one. The later parts
// each write their own blank line before a heading, which lets the effects part vanish without
// leaving a gap.
void writeTextReport(std::ostream& out, const Facts& facts) {
    out << "modbake-report: " << facts.source << ", module " << quoted(facts.moduleName) << "\n";
    out << numbersNote() << "\n\n";
    writeVerdictPart(out, facts);
    writeSongPart(out, facts);
    writeKindsPart(out, facts);
    writeEffectsPart(out, facts);
    writeWalkPart(out, facts);
    writeSpeedPart(out, facts);
    writeWarningsPart(out, facts);
    writeSizePart(out, facts);
}

}  // namespace modbake::report
