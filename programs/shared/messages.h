// Every line the program prints, made from typed values. The lines come in
// the order of the README's table of messages.
#pragma once

#include <string>

#include "song/song.h"
#include "system/failures.h"
#include "xm/module_reader.h"

namespace modbake {

// The banner and usage lines printed without an argument.
std::string usageText();

// A file name as messages print it: as it is, unless it holds a control
// character (C0, DEL or C1) or a byte that is not UTF-8, which could break the
// line or drive the terminal. Such a name is quoted as git quotes paths: in
// double quotes, with \n, \t, \" and \\ and three-digit octal escapes for
// the other bytes that need them.
std::string quotedName(const std::string& name);

// One "Error: " line each, with its line end. `path` is the file the failure
// concerns: the module for an input failure and a file name too short, the
// song source otherwise.
std::string errorLine(InputFailure failure, const std::string& path);
std::string errorLine(const ReadError& error);
std::string errorLine(OutputFailure failure, const std::string& path);

// One "Warning: " line, with its line end.
std::string warningLine(const Warning& warning);

}  // namespace modbake
