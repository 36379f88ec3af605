// The module read from its file as the reader asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/failures.h"
#include "system/module_input.h"
#include "xm/module_reader.h"

namespace modbake {

// A module file, pipe or device, read front to back with plain reads into one
// buffer that every part of the module reuses. Reads are large, so that a
// module costs few calls; one may go past what the reader takes, by at most
// one read. Header bytes the reader passes over are skipped by seeking where
// the input can seek, never kept.
class ModuleFile final : public ModuleSource {
public:
    // Throws std::bad_alloc when there is no memory for the buffer.
    ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile() override;

    std::optional<InputFailure> open(const std::string& path);
    // Reads standard input instead of a file.
    void openStandardInput();
    void close();

    // The file read, as it was when opened; none for what the system gives
    // no identity.
    [[nodiscard]] const std::optional<platform::FileIdentity>& identity() const { return identity_; }
    // True when writing to `descriptor` would write into the module.
    [[nodiscard]] bool isWrittenBy(int descriptor) const;

    ByteView take(std::size_t n) override;
    bool skip(std::uint64_t n) override;

    // True when the input ended early because reading it failed, not at its end.
    [[nodiscard]] bool readFailed() const { return readFailed_; }

private:
    bool fill(std::size_t n);

    int descriptor_ = -1;
    std::optional<platform::FileIdentity> identity_;
    bool seekable_ = false;
    bool ownsDescriptor_ = false;
    bool readFailed_ = false;
    bool ended_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    // The bytes read and not yet taken are buffer_[start_, end_).
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace modbake
