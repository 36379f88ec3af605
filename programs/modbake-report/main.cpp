// modbake-report's entry: the report written straight to descriptor 1 so that
// a failed write is seen, and on Windows a window that stays open when the
// program was started on its own.
#include <iostream>
#include <string>
#include <vector>

#include "programs/modbake-report/report_driver.h"
#include "programs/shared/descriptor_writer.h"
#include "programs/shared/messages.h"
#include "programs/shared/run.h"
#include "system/console_window.h"
#include "system/descriptors.h"
#include "system/entry.h"

namespace {

template <typename Character>
int run(int argc, Character** argv) {
    // The report is all this program makes: where standard output was
    // closed it is lost, and the run fails rather than print to the null
    // device that now stands in for it.
    const modbake::platform::ClosedDescriptors closed = modbake::prepareProcess();
    if (closed.output) {
        if (!closed.error) std::cerr << modbake::cantWriteReportLine() << std::flush;
        return modbake::kExitFailure;
    }
    // The module comes in as bytes, whatever the console's text mode.
    modbake::platform::readStandardInputAsBytes();
    const std::vector<std::string> arguments = modbake::platform::programArguments(argc, argv);
    modbake::DescriptorBuffer buffer(modbake::platform::kStandardOutput);
    std::ostream out(&buffer);
    bool printed = false;
    const int status = modbake::runModbakeReport(arguments, out, std::cerr, printed);
    modbake::holdWindowIfAlone(printed);
    return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
