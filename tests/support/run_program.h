// Runs the real modbake command in a directory of its own and captures what it
// prints. MODBAKE_EXE names another build to test (a Windows modbake.exe, say)
// and MODBAKE_RUNNER a program to run it with (wine).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/xm_builder.h"

namespace modbake::fixture {

// True in a build under the address or undefined-behaviour sanitizer, whose
// runtime reserves memory and takes time of its own: limits on either are
// then the sanitizer's, not the program's.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct RunResult {
    int status = -1;  // exit status as a shell sees it: -1 is 255
    std::string out;  // standard output
    std::string err;  // standard error, which must stay empty
};

RunResult runModbake(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// Runs a shell script in `directory`, with $MODBAKE naming the command under
// test (with its runner, if any: use it unquoted), and with `environment`
// (NAME=value each) added, which may name another $MODBAKE.
RunResult runShell(const std::string& script, const std::filesystem::path& directory,
                   const std::vector<std::string>& environment = {});

// The program under test, without its runner.
std::string modbakeProgram();

// The command under test, with its runner, as one line for a shell.
std::string modbakeCommand();

// Runs any program, found on PATH, in `directory`.
RunResult runProgram(const std::vector<std::string>& command, const std::filesystem::path& directory);

// True when a program of that name is on PATH.
bool onPath(const std::string& program);

// True when the command under test is a Windows build.
bool testingWindowsBuild();

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);
Bytes readBytes(const std::filesystem::path& path);
// A song source as the program wrote it: on Windows every line must end in
// CRLF, and the text comes back with "\n" line ends.
std::string readSongSource(const std::filesystem::path& path);
// The real modules the corpus fixture fetched (none before it has run), sorted.
std::vector<std::filesystem::path> corpusModules();

// The names of everything in a directory, sorted.
std::vector<std::string> listDirectory(const std::filesystem::path& directory);

}  // namespace modbake::fixture
