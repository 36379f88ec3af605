// The module as the page's host hands it over: read in pieces from a file the
// host holds (a browser's Blob, a file under node), never whole, so that its
// samples never enter memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xm/module_source.h"

namespace modbake {

// Reads through the host's `readModule(offset, pointer, length)`, which copies
// up to `length` bytes from `offset` to `pointer` and gives back how many, or
// -1 when the file cannot be read.
class HostSource final : public ModuleSource {
public:
    // Throws std::bad_alloc when there is no memory for the buffer.
    explicit HostSource(std::uint64_t size);

    ByteView take(std::size_t n) override;
    bool skip(std::uint64_t n) override;

    // True when the input ended early because the host could not read it.
    [[nodiscard]] bool readFailed() const { return readFailed_; }

private:
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    // The bytes held are the file's from bufferStart_, as many as buffered_.
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::size_t buffered_ = 0;
    bool readFailed_ = false;
};

}  // namespace modbake
