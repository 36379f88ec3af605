// Every line the two programs print, made from typed values. modbake's lines come in
// the order of the README's table of messages.
#pragma once

#include <string>
#include <string_view>

#include "song/song.h"
#include "system/failures.h"
#include "xm/module_reader.h"

namespace modbake {

// The banner and usage lines printed without an argument.
std::string usageText();

// A file name as messages print it: as it is, unless it holds a control
// character (C0, DEL or C1), a bidirectional control (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) or a byte that is not UTF-8,
// which could break the line, drive the terminal or reorder the name as it
// shows. Such a name is quoted as git quotes paths: in double quotes, with
// \n, \t, \" and \\ and three-digit octal escapes for the other bytes that
// need them, every byte of a control character among them.
std::string quotedName(const std::string& name);

// One "Error: " line each, with its line end. `path` is the file the failure
// concerns: the module for an input failure and a file name too short, the
// song source otherwise.
std::string errorLine(InputFailure failure, const std::string& path);
std::string errorLine(const ReadError& error);
std::string errorLine(SongSourceFailure failure, const std::string& path);

// The line for memory that ran out before a line naming the module could be
// made: a fixed text, which costs no allocation.
std::string_view notEnoughMemoryLine();

// One "Warning: " line, with its line end.
std::string warningLine(const Warning& warning);

// The page's line for a module whose conversion ended in a fault of the
// converter itself rather than with one of the lines above.
std::string conversionStoppedLine(const std::string& path);

// modbake-report's texts, for standard error but its help and version.
// Its usage text, printed for --help, without an argument and after an error
// in the arguments.
std::string reportUsageText();

// "modbake-report " and the version, with its line end.
std::string reportVersionLine(const std::string& version);

// The module as the report names it: its path, quoted as in a message, or
// "standard input".
std::string reportedModuleName(const std::string& path, bool standardInput);

// The report's own "Error: " lines, with their line end: an argument that
// looks like an option but is none, a second module, an argument list that
// names no module, and a report that standard output would not take.
std::string unknownOptionLine(const std::string& option);
std::string oneModuleAtATimeLine(const std::string& first, const std::string& second);
std::string noModuleNamedLine();
std::string cantWriteReportLine();

// The lines of --xm, the player's version as a module: asked for with
// --html, refused on a terminal, and a module that standard output would not
// take.
std::string htmlAndXmLine();
std::string outputIsTerminalLine();
std::string cantWriteModuleLine();

}  // namespace modbake
