// When Windows counts standard output as a console, which --xm refuses: only
// where GetConsoleMode succeeds, so that the null device, a character device
// that the C runtime's _isatty counts as a terminal, takes the module.
#include <gtest/gtest.h>

#include "system/binary_output.h"

namespace modbake {
namespace {

TEST(ConsoleOutput, OnlyWhereGetConsoleModeSucceeds) {
    const struct {
        const char* output;
        bool hasHandle;
        bool consoleModeSucceeds;
        bool console;
    } cases[] = {
        {"a console", true, true, true},
        {"NUL, a file or a pipe", true, false, false},
        {"no standard output at all", false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::consoleOutput(c.hasHandle, c.consoleModeSucceeds), c.console) << c.output;
}

}  // namespace
}  // namespace modbake
