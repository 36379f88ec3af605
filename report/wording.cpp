#include "report/wording.h"

#include "song/convert.h"

namespace modbake::report {
namespace {

constexpr unsigned kVersionMajorShift = 8;
constexpr unsigned kByteMask = 0xFF;

std::string more(const WarningGroup& group) { return group.count > group.first.size() ? ", ..." : ""; }

}  // namespace

std::string warningMeaning(const WarningGroup& group, const Facts& facts) {
    const std::string count = std::to_string(group.count);
    switch (group.kind) {
        case WarningKind::RestartOutOfRange:
            return "The restart position " + hex(facts.scan->header.restartPosition) +
                   " lies past the song's end: the song loops to position 00 instead.";
        case WarningKind::TempoOutOfRange:
            return count +
                   " pattern(s) with a tempo of 255 or more (from the default tempo) have a tempo byte that does not "
                   "fit in a byte: the assembler keeps only its low byte.";
        case WarningKind::NoteOutOfRange:
            return count +
                   " instrument 1 note(s) on the tone channels lie outside B-1 to A-5: the player does not play "
                   "them, and the channel's previous tone goes on.";
        case WarningKind::MissingPattern:
            return count + " pattern(s) in the order list are not in the module: each is written as " +
                   std::to_string(kMissingPatternRows) + " empty rows, " +
                   std::to_string(blockBytes(kMissingPatternRows)) + " bytes, so that the order list holds.";
    }
    return {};
}

std::string warningPlaces(const WarningGroup& group) {
    std::string places;
    for (const Warning& warning : group.first) {
        if (!places.empty()) places += ", ";
        switch (group.kind) {
            case WarningKind::RestartOutOfRange:
                return {};
            case WarningKind::NoteOutOfRange:
                places += placeText({warning.pattern, warning.row, warning.channel});
                break;
            case WarningKind::TempoOutOfRange:
            case WarningKind::MissingPattern:
                places += "ptn:" + hex(warning.pattern);
                break;
        }
    }
    return places + more(group);
}

std::string tempoReason(TempoDifference difference) {
    switch (difference) {
        case TempoDifference::None:
            return {};
        case TempoDifference::StoredOrderCarry:
            return "the tempo carries over in stored order, not play order";
        case TempoDifference::SetAfterFirstRow:
            return "the pattern sets its tempo after its first row, where the player applies the last one from row 0";
        case TempoDifference::OutOfRange:
            return "the tempo byte does not fit in a byte";
    }
    return {};
}

std::string versionText(std::uint16_t version) {
    const unsigned minor = version & kByteMask;
    return std::to_string(version >> kVersionMajorShift) + "." + hex(minor);
}

std::string playerTempoText(std::optional<std::uint32_t> playerTempo) {
    return playerTempo ? std::to_string(*playerTempo) : "out of range";
}

}  // namespace modbake::report
