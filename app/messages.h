// Every line the program prints, made from typed values. The lines come in
// the order of the README's table of messages.
#pragma once

#include <string>

#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace modbake {

// The failures the driver meets itself, outside the module's contents.
enum class RunFailure {
    CantOpen,          // the module
    CantRead,          // the module
    OutOfMemory,       // the module
    FileNameTooShort,  // the module
    CantCreate,        // the song source
    CantWrite,         // the song source
};

// The banner and usage lines printed without an argument.
std::string usageText();

// One "Error: " line each, with its line end. `path` is the file the failure
// concerns.
std::string errorLine(const ReadError& error);
std::string errorLine(RunFailure failure, const std::string& path);

// One "Warning: " line, with its line end.
std::string warningLine(const Warning& warning);

}  // namespace modbake
