// What a tracker plays that the player leaves out, and the speed effects a
// tracker follows, found by reading each stored pattern's entries as the
// conversion is given them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "xm/module_reader.h"

namespace modbake::report {

// The kinds of entry the player leaves out, in the order the report lists them.
enum class LeftOut : std::uint8_t {
    ToneOffToneChannels,    // an instrument 1 note on module channel 2 or up
    OtherInstrument,        // a note of an instrument other than 1 and 2, or of none
    OffDrumKeys,            // an instrument 2 note that is not one of the seven drum keys
    DrumReplaced,           // a drum that a later channel's other drum replaces in its row
    NoteOutOfRange,         // an instrument 1 note on channel 0 or 1 outside B-1 to A-5
    KeyOffOffToneChannels,  // a key off on module channel 2 or up
    VolumeColumn,           // anything in the volume column
    OtherEffect,            // any effect but F
    BpmEffect,              // F20 and above, which set the BPM
};
inline constexpr std::size_t kLeftOutKinds = 9;
// The first places of each kind the report names.
inline constexpr std::size_t kPlacesShown = 8;

struct Place {
    std::uint32_t pattern = 0;
    std::uint32_t row = 0;
    std::uint32_t channel = 0;

    bool operator==(const Place&) const = default;
};

struct LeftOutTally {
    std::uint64_t count = 0;
    std::vector<Place> first;  // at most kPlacesShown, in reading order
};

// What a row of a pattern left out, as the page marks it: notes (the kinds up
// to key offs) and effects (the volume column and the effects).
inline constexpr std::uint8_t kNotesLeftOut = 0x01;
inline constexpr std::uint8_t kEffectsLeftOut = 0x02;

// One stored pattern's speed effects (F below 32) and what it left out.
struct PatternScan {
    std::uint16_t rowCount = 0;
    std::optional<std::uint8_t> firstRowSpeed;  // the last one of row 0, in reading order
    std::optional<std::uint8_t> lastSpeed;      // the last one of the pattern
    bool speedAfterFirstRow = false;            // a speed effect in a row after row 0
    std::array<std::uint32_t, kLeftOutKinds> leftOut{};
    std::vector<std::uint8_t> rowsLeftOut;  // per row: kNotesLeftOut | kEffectsLeftOut
};

struct ModuleScan {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;
    std::vector<PatternScan> patterns;  // by stored index
    std::array<LeftOutTally, kLeftOutKinds> leftOut{};
};

// Given to the conversion as the sink that reads alongside it.
class EntryScan final : public PatternSink {
public:
    void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) override;
    void takePattern(std::uint32_t index, const StoredPattern& pattern) override;

    [[nodiscard]] const ModuleScan& scan() const { return scan_; }

private:
    void note(LeftOut kind, const Place& place, PatternScan& pattern);

    ModuleScan scan_;
    std::vector<PatternEntry> row_;
};

}  // namespace modbake::report
