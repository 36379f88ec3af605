// When a program keeps its console window open: only when it is alone on a
// console of its own and has printed something there.
#include <gtest/gtest.h>

#include <cstdint>

#include "system/console_window.h"

namespace modbake {
namespace {

TEST(ConsoleWait, OnlyAloneOnItsConsoleAfterPrinting) {
    const struct {
        std::uint32_t processes;
        bool outputIsConsole;
        bool printed;
        bool waits;
    } cases[] = {
        {1, true, true, true},    // dragged onto the program, which printed a warning
        {1, true, false, false},  // a silent success closes at once
        {2, true, true, false},   // run from a prompt: the prompt shares the console
        {1, false, true, false},  // output redirected
        {0, true, true, false},   // no console at all
        {3, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldWaitForKey(c.processes, c.outputIsConsole, c.printed), c.waits)
            << c.processes << " " << c.outputIsConsole << " " << c.printed;
}

}  // namespace
}  // namespace modbake
