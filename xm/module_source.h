// Where the module's bytes come from, in file order, as the reader needs
// them: a file or a pipe (the programs' own sources) or bytes in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "xm/byte_cursor.h"

namespace modbake {

// The most the reader takes at once: a pattern's data, whose size field has
// 16 bits, or an order table of as many positions.
inline constexpr std::size_t kLargestTake = 0xFFFF;

// Where the reader takes the module's bytes from, in file order, as it needs
// them: a file, a pipe, or bytes already in memory.
class ModuleSource {
public:
    virtual ~ModuleSource() = default;
    // The next n bytes (n at most kLargestTake), or all that is left when the
    // input ends first. They stay valid until the next call.
    virtual ByteView take(std::size_t n) = 0;
    // Passes over the next n bytes without keeping them; false when the input
    // ends first.
    virtual bool skip(std::uint64_t n) = 0;
};

// A module already in memory.
class MemorySource final : public ModuleSource {
public:
    explicit MemorySource(ByteView bytes) : cursor_(bytes) {}
    ByteView take(std::size_t n) override { return cursor_.subView(std::min(n, cursor_.remaining())); }
    bool skip(std::uint64_t n) override {
        if (n > cursor_.remaining()) {
            cursor_.skip(cursor_.remaining());
            return false;
        }
        cursor_.skip(static_cast<std::size_t>(n));
        return true;
    }

private:
    ByteCursor cursor_;
};

}  // namespace modbake
