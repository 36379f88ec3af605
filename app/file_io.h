// The module read from its file as the reader asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/failures.h"
#include "xm/module_reader.h"

namespace modbake {

// A module file, pipe or device, read with plain reads in the order the
// reader asks for its bytes, and no further. What is read is kept for the
// life of the value, so the module is read once and cannot change under the
// conversion.
class ModuleFile final : public ModuleSource {
public:
    ModuleFile() = default;
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile() override;

    std::optional<InputFailure> open(const std::string& path);
    // Closes the file; what was read stays.
    void close();

    ByteView take(std::size_t n) override;
    bool skip(std::uint64_t n) override;
    void readAhead(std::size_t n) override;

    // Why the input ended early, if it was not its end.
    [[nodiscard]] bool readFailed() const { return readFailed_; }
    [[nodiscard]] bool outOfMemory() const { return outOfMemory_; }

private:
    std::uint8_t* reserve(std::size_t n);
    ByteView readRegion(std::size_t n);
    std::size_t readInto(std::uint8_t* data, std::size_t n);

    int descriptor_ = -1;
    bool seekable_ = false;
    bool readFailed_ = false;
    bool outOfMemory_ = false;
    // Bytes read ahead and not yet taken.
    ByteView ahead_;
    struct Block {
        std::uint8_t* bytes;
        std::size_t size;
    };
    // Blocks that are never moved, so that every view taken stays valid; small
    // requests share the latest shared block.
    std::vector<Block> blocks_;
    std::uint8_t* shared_ = nullptr;
    std::size_t sharedSize_ = 0;
    std::size_t sharedUsed_ = 0;
};

}  // namespace modbake
