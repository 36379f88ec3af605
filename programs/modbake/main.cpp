// modbake's entry: hands the arguments to the driver, and on Windows keeps a
// window that was opened for the program until its messages are read.
#include <new>
#include <string>
#include <vector>

#include "programs/modbake/driver.h"
#include "programs/shared/console.h"
#include "programs/shared/run.h"
#include "system/console_window.h"
#include "system/descriptors.h"
#include "system/entry.h"

namespace {

template <typename Character>
int run(int argc, Character** argv) {
    modbake::prepareProcess();
    // Memory may run out before the driver could name the module in its
    // line (the arguments, the console's buffer), or while it makes that
    // line: then the fixed line, which needs none.
    try {
        const std::vector<std::string> arguments = modbake::platform::programArguments(argc, argv);
        modbake::Console console;
        const int status = modbake::runModbake(arguments, console);
        // A module dropped onto modbake.exe gets a console of its own, which
        // must stay open until its messages are read.
        console.flush();
        modbake::holdWindowIfAlone(console.written());
        return status;
    } catch (const std::bad_alloc&) {
        return modbake::failForWantOfMemory(modbake::platform::kStandardOutput);
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
