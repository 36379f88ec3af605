/*
 * Turns failures, warnings and option errors into finished lines of text, and makes file names fit
 * to stand in them. Nothing is printed here: the public functions return their text, and a caller
 * such as modbake's driver chooses where it goes. A path passes through quotedName before it
 * enters a line; there needsQuoting scans the name first, and the name is rewritten only if the
 * scan finds something unfit. Both walk the name with utf8Length and share the same tests, so they
 * agree on what must be escaped. No state is kept between calls, so their order does not matter.
 */
#include "programs/shared/messages.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "song/numbers.h"

namespace modbake {
namespace {

// printf-style formatting of one line; no line here comes near the limit but
// those that quote a path, which are put together by concatenation instead.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    // A line is cut at 159 characters, the last place being the terminating zero; a pattern that
    // outgrew this would lose its end, the line end included.
    std::array<char, 160> line{};
    // The values are passed on as they are, so each must already have the type its specifier asks
    // for: %u takes an unsigned int.
    std::snprintf(line.data(), line.size(), pattern, values...);
    return line.data();
}

constexpr unsigned char kDelete = 0x7F;
// These two bound the second byte of a C1 character. A lone 0x85 is not UTF-8 at all, while U+0085
// arrives as 0xC2 0x85.
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;

// The length of the valid UTF-8 character at `at`, or 0 when the bytes there
// are not one (a stray continuation byte, a cut or overlong form, a
// surrogate, a value past U+10FFFF).
std::size_t utf8Length(const std::string& text, std::size_t at) {
    // Where char is signed, a byte such as 0xC3 would come out negative without the cast and pass
    // for ASCII in the test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t value = 0;
    // The smallest value that needs this many bytes. It exposes overlong forms: 0xC0 0xAF decodes
    // to 0x2F, which is below 0x80 and so is refused.
    std::uint32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, value = first & 0x1Fu, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, value = first & 0x0Fu, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, value = first & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length bytes: a name that ends in a lone 0xE2
    // stops here.
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9, a character of two bytes.
        value = (value << 6) | (byte(k) & 0x3Fu);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value < least || value > 0x10FFFF || surrogate ? 0 : length;
}

// A control character of C1 (U+0080 to U+009F) is two bytes, 0xC2 and 0x80
// to 0x9F.
bool isC1(const std::string& text, std::size_t at, std::size_t length) {
    // Read before the length is tested, which is within bounds even for a one-byte character at
    // the end: a std::string yields a zero at index size().
    const auto second = static_cast<unsigned char>(text[at + 1]);
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 && second >= kFirstC1 && second <= kLastC1;
}

// Unicode's bidirectional controls: the Arabic letter mark U+061C, the marks
// U+200E and U+200F, the embeddings and overrides U+202A to U+202E and the
// isolates U+2066 to U+2069. Printed raw they reorder what follows them, so
// that "song" U+202E "mx.tset" shows as "songtest.xm".
bool isBidiControl(const std::string& text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    if (length == 2) return byte(0) == 0xD8 && byte(1) == 0x9C;
    if (length != 3 || byte(0) != 0xE2) return false;
    const unsigned char second = byte(1);
    const unsigned char third = byte(2);
    // In bytes, U+202E is 0xE2 0x80 0xAE and U+2066 is 0xE2 0x81 0xA6, so the second byte picks
    // the group and the third the character.
    return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// A character that is printed escaped, byte by byte: a C1 control or a
// bidirectional one.
bool isEscapedCharacter(const std::string& text, std::size_t at, std::size_t length) {
    return isC1(text, at, length) || isBidiControl(text, at, length);
}

bool isControl(unsigned char c) { return c < 0x20 || c == kDelete; }

// A double quote or a backslash alone does not call for quoting; they are escaped only in a name
// that is quoted for another reason. An empty name needs none.
bool needsQuoting(const std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8Length(name, at);
        // The zero length has to be tested first: the other tests expect a whole character at this
        // place, and a step of zero would never end the loop.
        if (length == 0 || isEscapedCharacter(name, at, length) ||
            (length == 1 && isControl(static_cast<unsigned char>(name[at]))))
            return true;
        at += length;
    }
    return false;
}

void appendOctal(std::string& out, unsigned char c) {
    // Three digits hold any byte, since the first is at most 3: 0x1B gives \033 and 0xFF gives
    // \377. Fixed width keeps a digit that follows in the name from being read as part of the
    // escape.
    const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7))};
    // The array has no terminating zero, so its size is passed along.
    out.append(digits, sizeof digits);
}

}  // namespace

std::string quotedName(const std::string& name) {
    if (!needsQuoting(name)) return name;
    std::string out = "\"";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8Length(name, at);
        const auto c = static_cast<unsigned char>(name[at]);
        // Whole characters of two bytes or more are copied untouched, so an accented letter stays
        // readable inside a quoted name.
        if (length > 1 && !isEscapedCharacter(name, at, length)) {
            out.append(name, at, length);
            at += length;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (length == 1 && !isControl(c)) {
            out += static_cast<char>(c);
        } else {
            // Takes control bytes, bytes that are not UTF-8, and the lead byte of an escaped
            // character.
            appendOctal(out, c);
        }
        // One byte only, even for a longer escaped character. Its remaining bytes are then met as
        // stray continuation bytes of length 0 and go to octal too: U+202E becomes \342\200\256.
        ++at;
    }
    return out + "\"";
}

std::string usageText() {
    return "modbake converter by the modbake authors (modbake-authors@example.org) 03'11\n"
           "Usage: modbake filename.xm\n";
}

std::string errorLine(InputFailure failure, const std::string& path) {
    const std::string name = quotedName(path);
    // There is no default, so a compiler that checks switches over enums can point out a new
    // failure without a line; the empty string after the switch is for a value that matches no
    // case.
    switch (failure) {
        case InputFailure::CantOpen:
            return "Error: Can't open file " + name + "\n";
        case InputFailure::CantRead:
            return "Error: Can't read file " + name + "\n";
        case InputFailure::OutOfMemory:
            return "Error: Not enough memory to convert file " + name + "\n";
        case InputFailure::OutputIsTheModule:
            return "Error: Standard output is the module " + name + "\n";
    }
    return {};
}

// A view of a literal, which lasts as long as the program, so it can be kept or printed after any
// failure.
std::string_view notEnoughMemoryLine() { return "Error: Not enough memory\n"; }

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
            // The meaning of value and limit depends on the failure: here limit is the number of
            // order positions, while for the two short headers below it is the least size allowed.
            return format("Error: Header size %u is too small for %u order positions\n", error.value, error.limit);
        case ReadFailure::TruncatedOrderTable:
            return "Error: Module is truncated in its order table\n";
        case ReadFailure::TruncatedInstrument:
            return "Error: Module is truncated in instrument " + hex(error.index) + "\n";
        case ReadFailure::InstrumentHeaderTooShort:
            return "Error: Instrument " + hex(error.index) +
                   format(" has a header size of %u, it must be at least %u\n", error.value, error.limit);
        case ReadFailure::TruncatedPattern:
            return "Error: Module is truncated in pattern " + hex(error.index) + "\n";
        case ReadFailure::PatternHeaderTooShort:
            return "Error: Pattern " + hex(error.index) +
                   format(" has a header length of %u, it must be at least %u\n", error.value, error.limit);
        case ReadFailure::TooManyRows:
            return "Error: Pattern " + hex(error.index) + format(" has %u rows, more than 256\n", error.value);
        case ReadFailure::NoRows:
            return "Error: Pattern " + hex(error.index) + " has no rows\n";
    }
    return {};
}

std::string errorLine(SongSourceFailure failure, const std::string& path) {
    const std::string name = quotedName(path);
    switch (failure) {
        case SongSourceFailure::FileNameTooShort:
            return "Error: File name " + name + " is too short to name the song source after it\n";
        case SongSourceFailure::IsTheModule:
            return "Error: Song source " + name + " is the module itself\n";
        case SongSourceFailure::CantCreate:
            return "Error: Can't create file " + name + "\n";
        case SongSourceFailure::CantWrite:
            return "Error: Can't write file " + name + "\n";
    }
    return {};
}

std::string warningLine(const Warning& warning) {
    switch (warning.kind) {
        case WarningKind::RestartOutOfRange:
            return "Warning: Restart position " + hex(warning.restartPosition) +
                   " is out of range, the song loops to 00\n";
        case WarningKind::TempoOutOfRange:
            // Its "row" and "chn" are the pattern's row count and the module's
            // channel count, as the message has always quoted them.
            return "Warning: Tempo or BPM is out of range (" +
                   placeText(warning.pattern, warning.rowCount, warning.channelCount) + ")\n";
        // Unlike the tempo warning, this one gives placeText the row and channel of the note
        // itself.
        case WarningKind::NoteOutOfRange:
            return "Warning: note out of range (" + placeText(warning.pattern, warning.row, warning.channel) + ")\n";
        case WarningKind::MissingPattern:
            return "Warning: Pattern " + hex(warning.pattern) +
                   format(" is not in the module, written as %u empty rows\n", warning.rowCount);
    }
    return {};
}

std::string conversionStoppedLine(const std::string& path) {
    return "Error: The converter stopped on file " + quotedName(path) + "; the next module gets a new one\n";
}

std::string reportUsageText() {
    return "Usage: modbake-report [--html | --xm] FILE.xm\n"
           "Tells what the player will play of an XM module: its size once assembled, its tempo and what the\n"
           "player leaves out. Prints a text report, or with --html one HTML page, on standard output; with\n"
           "--xm it prints the song as the player plays it, as an XM module to redirect to a file.\n"
           "FILE.xm may be - for standard input. Writes no file.\n"
           "  --html     an HTML page with pictures instead of text\n"
           "  --xm       the player's version of the song, to hear in a tracker:\n"
           "             modbake-report --xm tune.xm > tune-player.xm\n"
           "  --help     this text\n"
           "  --version  the version\n";
}

std::string reportVersionLine(const std::string& version) { return "modbake-report " + version + "\n"; }

// The path is ignored for standard input, so a caller need not have a meaningful one.
std::string reportedModuleName(const std::string& path, bool standardInput) {
    return standardInput ? "standard input" : quotedName(path);
}

std::string unknownOptionLine(const std::string& option) {
    return "Error: Unknown option " + quotedName(option) + "\n";
}

std::string oneModuleAtATimeLine(const std::string& first, const std::string& second) {
    return "Error: One module at a time, not " + quotedName(first) + " and " + quotedName(second) + "\n";
}

std::string noModuleNamedLine() { return "Error: No module named\n"; }

std::string cantWriteReportLine() { return "Error: Can't write the report to standard output\n"; }

std::string htmlAndXmLine() { return "Error: --html and --xm cannot be used together\n"; }

std::string outputIsTerminalLine() { return "Error: Standard output is a terminal; redirect the module to a file\n"; }

std::string cantWriteModuleLine() { return "Error: Can't write the module to standard output\n"; }

}  // namespace modbake
