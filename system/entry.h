// What a program's entry takes from the system: its arguments in UTF-8, and
// standard input as bytes. One file per system: posix/entry.cpp and
// win32/entry.cpp.
#pragma once

#include <string>
#include <vector>

namespace modbake::platform {

// The program's arguments as the system gives them, the program's name first,
// in UTF-8 (Windows hands its entry wide characters).
#ifdef _WIN32
std::vector<std::string> programArguments(int argc, wchar_t** argv);
#else
std::vector<std::string> programArguments(int argc, char** argv);
#endif

// Standard input is read as bytes, whatever the console's text mode.
void readStandardInputAsBytes();

}  // namespace modbake::platform
