// The program's entry: hands UTF-8 arguments to the driver.
#include <string>
#include <vector>

#include "app/console.h"
#include "app/driver.h"

#ifdef _WIN32
#include "app/console_wait.h"

#include <windows.h>

namespace {
std::string toUtf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    modbake::prepareProcess();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(toUtf8(argv[i]));
    modbake::Console console;
    const int status = modbake::runModbake(arguments, console);
    // A module dropped onto modbake.exe gets a console of its own, which must
    // stay open until its messages are read.
    console.flush();
    modbake::holdWindowIfAlone(console.written());
    return status;
}
#else
int main(int argc, char** argv) {
    modbake::prepareProcess();
    modbake::Console console;
    return modbake::runModbake(std::vector<std::string>(argv, argv + argc), console);
}
#endif
