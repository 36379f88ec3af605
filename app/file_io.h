// The only code that touches the file system: the module read as the reader
// asks for it, and the song source written so that a failed run loses nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "xm/module_reader.h"

namespace modbake {

// Makes the process safe to write files from: the standard descriptors are
// open, and an interrupted run leaves no temporary file. Called once, first.
void prepareProcess();

enum class OpenStatus { Opened, CantOpen, CantRead };

// A module file, pipe or device, read front to back with plain reads into one
// buffer that every part of the module reuses. Reads are large, so that a
// module costs few calls; one may go past what the reader takes, by at most
// one read. Header bytes the reader passes over are skipped by seeking where
// the input can seek, never kept.
class ModuleFile final : public ModuleSource {
public:
    ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile() override;

    OpenStatus open(const std::string& path);
    // Reads standard input instead of a file.
    void openStandardInput();
    void close();

    ByteView take(std::size_t n) override;
    bool skip(std::uint64_t n) override;

    // True when the input ended early because reading it failed, not at its end.
    [[nodiscard]] bool readFailed() const { return readFailed_; }

private:
    bool fill(std::size_t n);

    int descriptor_ = -1;
    bool seekable_ = false;
    bool ownsDescriptor_ = false;
    bool readFailed_ = false;
    bool ended_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    // The bytes read and not yet taken are buffer_[start_, end_).
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Buffers output for a file descriptor and remembers whether a write failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor);
    [[nodiscard]] bool failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool drain();

    int descriptor_;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;
};

enum class OutputStatus { Done, CantCreate, CantWrite };

// The song source. A regular file is written to a new temporary file beside
// the target and renamed over it only once complete, so that a failed run
// never leaves a partial file and an earlier song source survives it. A
// device or FIFO is written in place.
class SongSourceFile {
public:
    SongSourceFile() = default;
    SongSourceFile(const SongSourceFile&) = delete;
    SongSourceFile& operator=(const SongSourceFile&) = delete;
    ~SongSourceFile();

    OutputStatus create(const std::string& targetPath);
    std::ostream& stream() { return *stream_; }
    // Flushes, closes and puts the file in place.
    OutputStatus commit();

private:
    void discard();

    std::string targetPath_;
    std::string tempPath_;
    int descriptor_ = -1;
    std::unique_ptr<DescriptorBuffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace modbake
