// The sentences both forms of the report share: what each warning and each
// tempo difference means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/facts.h"

namespace modbake::report {

// One line on a group of modbake's warnings: what happened and what it means.
std::string warningMeaning(const WarningGroup& group, const Facts& facts);

// Where the group's warnings are, as the messages write them; empty for the
// one warning without a place.
std::string warningPlaces(const WarningGroup& group);

// Why the player's tempo differs from the tracker's at a position.
std::string tempoReason(TempoDifference difference);

// "1.04"
std::string versionText(std::uint16_t version);

// "3" or "out of range"
std::string playerTempoText(std::optional<std::uint32_t> playerTempo);

}  // namespace modbake::report
