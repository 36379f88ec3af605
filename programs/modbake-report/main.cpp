// modbake-report's entry: the report written straight to descriptor 1 and its
// errors to descriptor 2, so that a failed write is seen, and on Windows a window that stays open when the
// program was started on its own.
#include <new>
#include <ostream>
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
        if (!closed.error) {
            const std::string line = modbake::cantWriteReportLine();
            modbake::platform::writeAll(modbake::platform::kStandardError, line.data(), line.size());
        }
        return modbake::kExitFailure;
    }
    // The module comes in as bytes, whatever the console's text mode.
    modbake::platform::readStandardInputAsBytes();
    // Memory may run out before the driver could name the module in its
    // line (the arguments, the report's buffer), or while it makes that
    // line: then the fixed line, which needs none.
    try {
        const std::vector<std::string> arguments = modbake::platform::programArguments(argc, argv);
        modbake::DescriptorBuffer buffer(modbake::platform::kStandardOutput);
        std::ostream out(&buffer);
        // The error lines through the same writer as the report, so that a
        // Windows console shows them as it shows the report.
        modbake::DescriptorBuffer errorBuffer(modbake::platform::kStandardError);
        std::ostream errors(&errorBuffer);
        bool printed = false;
        const int status = modbake::runModbakeReport(arguments, out, errors, printed);
        modbake::holdWindowIfAlone(printed);
        return status;
    } catch (const std::bad_alloc&) {
        return modbake::failForWantOfMemory(modbake::platform::kStandardError);
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
