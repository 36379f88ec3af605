// Every line the program prints, made from typed values. The lines come in
// the order of the README's table of messages.
#pragma once

#include <string>

#include "song/song.h"
#include "xm/module_reader.h"

namespace modbake {

// The failures the driver meets itself, outside the module's contents: with
// the module file, before its contents are checked, and with the song
// source, after.
enum class InputFailure { CantOpen, CantRead, OutOfMemory };
enum class OutputFailure { FileNameTooShort, CantCreate, CantWrite };

// The banner and usage lines printed without an argument.
std::string usageText();

// One "Error: " line each, with its line end. `path` is the file the failure
// concerns: the module for an input failure and a file name too short, the
// song source otherwise.
std::string errorLine(InputFailure failure, const std::string& path);
std::string errorLine(const ReadError& error);
std::string errorLine(OutputFailure failure, const std::string& path);

// One "Warning: " line, with its line end.
std::string warningLine(const Warning& warning);

}  // namespace modbake
