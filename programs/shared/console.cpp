/*
 * Passes messages to a DescriptorWriter, remembers whether any text that was not empty came, and
 * flushes the rest on destruction.
 */
#include "programs/shared/console.h"

#include "system/descriptors.h"

namespace modbake {

Console::Console() : Console(platform::kStandardOutput) {}

Console::Console(int descriptor) : writer_(descriptor) {}

Console::~Console() { flush(); }

void Console::write(std::string_view text) {
    written_ = written_ || !text.empty();
    writer_.write(text);
}

void Console::flush() { writer_.flush(); }

}  // namespace modbake
