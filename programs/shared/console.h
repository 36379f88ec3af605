// The program's messages on standard output, buffered and written with few
// large writes. A reader that has gone or a write that fails ends the
// messages, never the run.
#pragma once

#include <string_view>

#include "programs/shared/descriptor_writer.h"

namespace modbake {

class Console {
public:
    // Writes to standard output.
    Console();
    explicit Console(int descriptor);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    void write(std::string_view text);
    void flush();
    // Whether anything was written, for a window that must stay open to show it.
    [[nodiscard]] bool written() const { return written_; }

private:
    DescriptorWriter writer_;
    bool written_ = false;
};

}  // namespace modbake
