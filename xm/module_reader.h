// Reads the part of an Extended Module (XM) that the converter uses: the
// header and order list, the instruments' lengths where they come before the
// patterns, and every stored pattern's header and data (the layout is in
// xm/layout.h).
//
// The module is read once, front to back, and each pattern is handed on as
// soon as its bytes are there; nothing of it is kept after that. Sample data,
// which follow the patterns in today's layout, are never read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "xm/byte_cursor.h"
#include "xm/entry_reader.h"
#include "xm/layout.h"
#include "xm/module_source.h"

namespace modbake {

struct ModuleHeader {
    std::array<std::uint8_t, kNameSize> moduleName{};   // as stored: any bytes, padded as the tracker chose
    std::array<std::uint8_t, kNameSize> trackerName{};  // the same
    std::uint16_t version = 0;
    std::uint32_t headerSize = 0;
    std::uint16_t songLength = 0;
    std::uint16_t restartPosition = 0;
    std::uint16_t channelCount = 0;
    std::uint16_t patternCount = 0;
    std::uint16_t instrumentCount = 0;
    std::uint16_t defaultTempo = 0;
    std::uint16_t defaultBpm = 0;  // for the composers' report; the conversion does not read it
};

enum class ReadFailure {
    NotXmModule,
    NoOrderPositions,
    TooFewChannels,
    TruncatedHeader,
    HeaderTooSmall,
    TruncatedOrderTable,
    TruncatedInstrument,
    InstrumentHeaderTooShort,
    TruncatedPattern,
    PatternHeaderTooShort,
    TooManyRows,
    NoRows,
};

// What failed and where: `index` names the pattern or instrument of the
// failures that concern one, `value` the offending field of those that quote
// it, and `limit` what that field had to hold (the song length a too small
// header cannot hold, the shortest header length allowed).
struct ReadError {
    ReadFailure failure = ReadFailure::NotXmModule;
    std::uint32_t index = 0;
    std::uint32_t value = 0;
    std::uint32_t limit = 0;
};

struct HeaderResult {
    ModuleHeader header;
    std::vector<std::uint8_t> orders;  // one pattern number per order position
    std::optional<ReadError> error;
};

// A stored pattern: its row count and its declared data, which bounds the
// decoding of its entries.
struct StoredPattern {
    std::uint16_t rowCount = 0;
    ByteView data;
};

// Is given the module as it is read: its checked header and order list first,
// then each stored pattern in index order, as soon as the pattern's header and
// data have been read and checked. A pattern's data are valid only during the
// call. When a later part of the module fails its checks, what was given is
// to be thrown away.
class PatternSink {
public:
    virtual ~PatternSink() = default;
    virtual void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) = 0;
    virtual void takePattern(std::uint32_t index, const StoredPattern& pattern) = 0;
};

// Identifies the module and reads its header and order table. Checks, in
// order: the identification text, song length 0, fewer than two channels;
// then that the header can hold the order list, and that the order table and
// the rest of the header lie in the input. A field one of the first three
// checks needs that lies past the end of the input is reported as a
// truncated header in that check's place.
HeaderResult readModuleHeader(ModuleSource& source);

// Reads and checks the whole module, handing it to `sink` as it goes: the
// header, the instruments where they come before the patterns, and every
// stored pattern's header and declared data. Stops after the last pattern's
// data. Gives what failed, if anything did.
std::optional<ReadError> readModule(ModuleSource& source, PatternSink& sink);

}  // namespace modbake
