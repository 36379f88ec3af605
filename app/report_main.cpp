// The entry of modbake-report: UTF-8 arguments, the report written straight
// to descriptor 1 so that a failed write is seen, and on Windows a window
// that stays open when the program was started on its own.
#include <iostream>
#include <string>
#include <vector>

#include "app/console_wait.h"
#include "app/driver.h"
#include "app/report_driver.h"
#include "app/song_source_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

constexpr int kStandardOutput = 1;

int run(const std::vector<std::string>& arguments) {
    modbake::DescriptorBuffer buffer(kStandardOutput);
    std::ostream out(&buffer);
    bool printed = false;
    const int status = modbake::runModbakeReport(arguments, out, std::cerr, printed);
    modbake::holdWindowIfAlone(printed);
    return status;
}

}  // namespace

#ifdef _WIN32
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
    // The module comes in as bytes, whatever the console's text mode.
    _setmode(0, _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(toUtf8(argv[i]));
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    modbake::prepareProcess();
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
