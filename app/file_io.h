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

    OpenStatus open(const std::string& path);
    // Reads descriptor 0.
    OpenStatus openStandardInput();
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
