// The entry of modbake-report: UTF-8 arguments, the report written straight
// to descriptor 1 so that a failed write is seen, and on Windows a window
// that stays open when the program was started on its own.
#include <iostream>
#include <string>
#include <vector>

#include "app/console_wait.h"
#include "app/descriptor_buffer.h"
#include "app/descriptors.h"
#include "app/driver.h"
#include "app/report_driver.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include "app/windows_text.h"
#endif

namespace {

int run(const std::vector<std::string>& arguments) {
    modbake::DescriptorBuffer buffer(modbake::platform::kStandardOutput);
    std::ostream out(&buffer);
    bool printed = false;
    const int status = modbake::runModbakeReport(arguments, out, std::cerr, printed);
    modbake::holdWindowIfAlone(printed);
    return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    modbake::prepareProcess();
    // The module comes in as bytes, whatever the console's text mode.
    _setmode(0, _O_BINARY);
    const std::vector<std::string> arguments = modbake::platform::utf8Arguments(argc, argv);
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    modbake::prepareProcess();
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
