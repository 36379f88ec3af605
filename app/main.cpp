// The program's entry: hands UTF-8 arguments to the driver.
#include <string>
#include <vector>

#include "app/console.h"
#include "app/driver.h"

#ifdef _WIN32
#include "app/console_wait.h"

#include "app/windows_text.h"

int wmain(int argc, wchar_t** argv) {
    modbake::prepareProcess();
    const std::vector<std::string> arguments = modbake::platform::utf8Arguments(argc, argv);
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
