/*
 * Turns failures and warnings into the lines the program prints, each ending in a newline. The
 * type of the failure picks the overload, and the driver passes the result to the console, as
 * nothing is printed here. Lines with a path are joined as strings, those with numbers go through
 * one bounded formatting helper. No state is kept between calls.
 */
#include "app/messages.h"

#include <array>
#include <cstdio>

namespace modbake {
namespace {

// printf-style formatting of one line; no line here comes near the limit but
// those that quote a path, which are put together by concatenation instead.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    std::array<char, 160> line{};
    // At most 159 characters and the terminating null are stored; a longer line would be cut and
    // lose its newline. The values pass through C varargs, so each must match its conversion in
    // the pattern.
    std::snprintf(line.data(), line.size(), pattern, values...);
    return line.data();
}

}  // namespace

std::string usageText() {
    return "modbake converter by the modbake authors (modbake-authors@example.org) 03'11\n"
           "Usage: modbake filename.xm\n";
}

std::string errorLine(InputFailure failure, const std::string& path) {
    switch (failure) {
        case InputFailure::CantOpen:
            return "Error: Can't open file " + path + "\n";
        case InputFailure::CantRead:
            return "Error: Can't read file " + path + "\n";
        case InputFailure::OutOfMemory:
            return "Error: Not enough memory to convert file " + path + "\n";
    }
    // Reached only by a value outside the enumerators. Without a default label, a compiler that
    // checks switches can point out a new enumerator that has no message.
    return {};
}

std::string errorLine(const ReadError& error) {
    switch (error.failure) {
        case ReadFailure::NotXmModule:
            return "Error: Not XM module\n";
        case ReadFailure::NoOrderPositions:
            return "Error: Module should have at least one order position\n";
        case ReadFailure::TooFewChannels:
            return "Error: Module should have at least two channels\n";
        case ReadFailure::TruncatedHeader:
            return "Error: Module is truncated in its header\n";
        case ReadFailure::HeaderTooSmall:
            return format("Error: Header size %u is too small for %u order positions\n", error.value, error.limit);
        case ReadFailure::TruncatedOrderTable:
            return "Error: Module is truncated in its order table\n";
        case ReadFailure::TruncatedInstrument:
            // At least two hexadecimal digits: index 10 prints as 0a, index 256 as 100. Sizes and
            // limits are printed in decimal.
            return format("Error: Module is truncated in instrument %2.2x\n", error.index);
        case ReadFailure::InstrumentHeaderTooShort:
            return format("Error: Instrument %2.2x has a header size of %u, it must be at least %u\n", error.index,
                          error.value, error.limit);
        case ReadFailure::TruncatedPattern:
            return format("Error: Module is truncated in pattern %2.2x\n", error.index);
        case ReadFailure::PatternHeaderTooShort:
            return format("Error: Pattern %2.2x has a header length of %u, it must be at least %u\n", error.index,
                          error.value, error.limit);
        case ReadFailure::TooManyRows:
            // The limit is spelled out in the text, not taken from error.limit, so a change to it
            // must be made here too.
            return format("Error: Pattern %2.2x has %u rows, more than 256\n", error.index, error.value);
        case ReadFailure::NoRows:
            return format("Error: Pattern %2.2x has no rows\n", error.index);
    }
    return {};
}

// The driver passes the input path for FileNameTooShort, as no output path exists then, and the
// output path for the other two.
std::string errorLine(OutputFailure failure, const std::string& path) {
    switch (failure) {
        case OutputFailure::FileNameTooShort:
            return "Error: File name " + path + " is too short to name the song source after it\n";
        case OutputFailure::CantCreate:
            return "Error: Can't create file " + path + "\n";
        case OutputFailure::CantWrite:
            return "Error: Can't write file " + path + "\n";
    }
    return {};
}

std::string warningLine(const Warning& warning) {
    switch (warning.kind) {
        case WarningKind::RestartOutOfRange:
            return format("Warning: Restart position %2.2x is out of range, the song loops to 00\n",
                          warning.restartPosition);
        // The cast gives %i the int it expects.
        case WarningKind::TempoOutOfRange:
            // Its "row" and "chn" are the pattern's row count and the module's
            // channel count, as the message has always quoted them.
            return format("Warning: Tempo or BPM is out of range (ptn:%2.2x row:%2.2x chn:%i)\n", warning.pattern,
                          warning.rowCount, static_cast<int>(warning.channelCount));
        // Here row and chn come from the warning's own row and channel, not from the counts used
        // for the tempo warning.
        case WarningKind::NoteOutOfRange:
            return format("Warning: note out of range (ptn:%2.2x row:%2.2x chn:%i)\n", warning.pattern, warning.row,
                          static_cast<int>(warning.channel));
        case WarningKind::MissingPattern:
            return format("Warning: Pattern %2.2x is not in the module, written as %u empty rows\n", warning.pattern,
                          warning.rowCount);
    }
    return {};
}

}  // namespace modbake
