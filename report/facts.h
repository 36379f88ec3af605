// The facts the report gives, in both of its forms, worked out from the
// song the conversion made and the scan that read alongside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/scan.h"
#include "song/assembled_size.h"
#include "song/convert.h"
#include "song/numbers.h"

namespace modbake::report {

// A run of rows that holds one tone on one tone channel.
struct ToneRun {
    std::uint32_t firstRow = 0;
    std::uint32_t rows = 0;
    std::uint8_t tone = 0;  // tone index, 1 to 47

    bool operator==(const ToneRun&) const = default;
};

struct DrumHit {
    std::uint32_t row = 0;
    std::uint8_t drum = 0;  // 1 to 7

    bool operator==(const DrumHit&) const = default;
};

// One block of the song source, with what the page draws of it.
struct BlockFacts {
    std::uint32_t index = 0;
    std::uint16_t rowCount = 0;
    std::uint32_t tempoByte = 0;
    std::optional<std::uint32_t> playerTempo;  // the tempo byte minus one; none when the byte does not fit
    std::uint64_t bytes = 0;
    bool stored = true;                   // false for a block written for a missing pattern
    bool played = false;                  // named in the order list
    std::optional<std::uint32_t> sameAs;  // an earlier block with the same rows, tempo byte and row bytes
    std::vector<ToneRun> tone1;
    std::vector<ToneRun> tone2;
    std::vector<DrumHit> drums;
    const PatternScan* scan = nullptr;  // a stored pattern's scan
};

enum class TempoDifference { None, StoredOrderCarry, SetAfterFirstRow, OutOfRange };

struct PositionTempo {
    std::uint32_t position = 0;
    std::uint8_t pattern = 0;
    std::uint32_t trackerTempo = 0;            // at the pattern's first row
    std::optional<std::uint32_t> playerTempo;  // none when the tempo byte does not fit
    TempoDifference difference = TempoDifference::None;
};

struct WarningGroup {
    WarningKind kind = WarningKind::NoteOutOfRange;
    std::uint64_t count = 0;
    std::vector<Warning> first;  // at most kPlacesShown
};

struct Facts {
    std::string source;  // what the module was read from, for the title
    const ModuleScan* scan = nullptr;
    const Song* song = nullptr;
    std::string moduleName;  // printable, trimmed
    std::string trackerName;
    std::vector<WarningGroup> warnings;  // in the order of their first warning
    std::uint64_t orderBytes = 0;
    std::vector<BlockFacts> blocks;  // in the order of the song source
    std::uint64_t totalBytes = 0;
    std::uint64_t savableBytes = 0;     // each unplayed or repeated block counted once
    std::vector<PositionTempo> tempos;  // one per order position
};

// The header's text fields, as they can be shown anywhere: printable ASCII,
// each other byte as '?', a NUL as a blank, trailing blanks dropped.
std::string printableName(std::span<const std::uint8_t> field);

// The facts of a converted song; `scan` and `song` must outlive them.
Facts gatherFacts(std::string source, const ModuleScan& scan, const Song& song);

// "C-4", "A#2": the tracker's name for a tone index's note.
std::string toneName(std::uint8_t toneIndex);

// "ptn:00 row:0a chn:2", as the messages write a place.
std::string placeText(const Place& place);

// What each kind of left-out entry is, for a heading.
std::string leftOutTitle(LeftOut kind);
// The same in a few words, for a pattern's own line.
std::string leftOutShortTitle(LeftOut kind);

}  // namespace modbake::report
