// Keeps the console window of a program started on its own (by a double click,
// a drag and drop or "Send to" on Windows) open until the user has read what
// it printed. Runs from a prompt, a script or with redirected output end at
// once. Nothing happens on other systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace modbake {

inline constexpr std::string_view kPressAKeyLine = "Press a key to close this window.\n";

// Whether to wait: the program is the only process on its console (the
// console was opened for it, and closes with it), its output goes to that
// console and it printed something there.
bool shouldWaitForKey(std::uint32_t consoleProcesses, bool outputIsConsole, bool printed);

// Prints kPressAKeyLine and waits for a key when shouldWaitForKey holds for
// this process.
void holdWindowIfAlone(bool printed);

// Passes what is written on to another buffer and notes whether anything was.
class NotingBuffer final : public std::streambuf {
public:
    explicit NotingBuffer(std::streambuf* target) : target_(target) {}
    [[nodiscard]] bool written() const { return written_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf* target_;
    bool written_ = false;
};

}  // namespace modbake
