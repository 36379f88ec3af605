// The only code that touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace modbake {

enum class LoadStatus { Loaded, CantOpen, CantRead };

// A whole input file in memory, read-only: mapped where the system can map it,
// read into a buffer otherwise.
struct LoadedFile {
    LoadStatus status = LoadStatus::CantOpen;
    std::shared_ptr<const std::uint8_t> bytes;
    std::size_t size = 0;
};

// Keeps a run that is interrupted, or whose console goes away, from leaving
// a temporary song source behind. Called once, first thing.
void protectTemporaryFiles();

// Loads a whole file. Paths are UTF-8.
LoadedFile loadFile(const std::string& path);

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

enum class CommitStatus { Committed, CantCreate, CantWrite };

// A song source written to a new temporary file beside the target and renamed
// over it only once complete, so that a failed run never leaves a partial file
// and an earlier song source survives it.
class SongSourceFile {
public:
    SongSourceFile() = default;
    SongSourceFile(const SongSourceFile&) = delete;
    SongSourceFile& operator=(const SongSourceFile&) = delete;
    ~SongSourceFile();

    // Creates the temporary file; false if it cannot be created.
    bool create(const std::string& targetPath);
    std::ostream& stream() { return *stream_; }
    // Flushes, closes and renames the file over the target.
    CommitStatus commit();

private:
    void discard();
    // The temporary file, also where the signal handlers can remove it.
    void setTempPath(std::string path);

    std::string targetPath_;
    std::string tempPath_;
    int descriptor_ = -1;
    std::unique_ptr<DescriptorBuffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace modbake
