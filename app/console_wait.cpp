/*
 * Holds a console window open for a key press when it would close with the program, and supplies a
 * stream buffer that forwards output while noting that some was written.
 */
#include "app/console_wait.h"

#ifdef _WIN32
#include <conio.h>
#include <windows.h>

#include <cstdio>
#endif

namespace modbake {

bool shouldWaitForKey(std::uint32_t consoleProcesses, bool outputIsConsole, bool printed) {
    return consoleProcesses == 1 && outputIsConsole && printed;
}

#ifdef _WIN32
namespace {

bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(standardHandle);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void holdWindowIfAlone(bool printed) {
    if (!printed) return;
    // Two slots are enough to tell one process from several: with three on the console the call
    // returns 3 and fills nothing, and a failure returns 0, so neither passes for 1.
    DWORD processes[2];
    const DWORD count = GetConsoleProcessList(processes, 2);
    // The key is read from the console, so standard input must be it too.
    const bool console = isConsole(STD_OUTPUT_HANDLE) && isConsole(STD_INPUT_HANDLE);
    if (!shouldWaitForKey(count, console, printed)) return;
    std::fwrite(kPressAKeyLine.data(), 1, kPressAKeyLine.size(), stdout);
    std::fflush(stdout);
    _getch();
}
#else
void holdWindowIfAlone(bool) {}
#endif

NotingBuffer::int_type NotingBuffer::overflow(int_type ch) {
    // End-of-file carries no character, so nothing is forwarded or noted, and the value returned
    // still means success.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    written_ = true;
    return target_->sputc(traits_type::to_char_type(ch));
}

std::streamsize NotingBuffer::xsputn(const char* text, std::streamsize count) {
    if (count > 0) written_ = true;
    return target_->sputn(text, count);
}

int NotingBuffer::sync() { return target_->pubsync(); }

}  // namespace modbake
