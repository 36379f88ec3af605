#include "app/file_io.h"

#include <algorithm>

#include "app/module_input.h"

namespace modbake {
namespace {

// Module bytes are kept in blocks that requests share: the first of 64 KiB,
// each next one twice the size of the last, up to 2 MiB, so that a small
// module costs little and a large one few blocks. A block is left when a
// request does not fit, so what blocks leave unused stays under one request
// each, a sixteenth of the large blocks. Larger requests, which the module
// reader does not make, get a block of their own.
constexpr std::size_t kFirstBlockSize = 1 << 16;
constexpr std::size_t kLargestBlockSize = 1 << 21;
constexpr std::size_t kLargestSharedRequest = kFirstBlockSize;
// Bytes passed over on an input that cannot seek are read into this much.
constexpr std::size_t kSkipChunk = 1 << 14;

}  // namespace

ModuleFile::~ModuleFile() {
    close();
    for (const Block& block : blocks_) platform::releaseBlock(block.bytes, block.size);
}

std::optional<InputFailure> ModuleFile::open(const std::string& path) {
    const platform::OpenedInput opened = platform::openInput(path);
    descriptor_ = opened.descriptor;
    seekable_ = opened.seekable;
    return opened.failure;
}

void ModuleFile::close() {
    if (descriptor_ != platform::kNoDescriptor) platform::closeDescriptor(descriptor_);
    descriptor_ = platform::kNoDescriptor;
}

std::uint8_t* ModuleFile::reserve(std::size_t n) {
    const bool shared = n <= kLargestSharedRequest;
    if (shared && shared_ != nullptr && sharedSize_ - sharedUsed_ >= n) return shared_ + sharedUsed_;
    const std::size_t nextShared = shared_ == nullptr ? kFirstBlockSize : std::min(2 * sharedSize_, kLargestBlockSize);
    const std::size_t size = shared ? nextShared : n;
    std::uint8_t* block = platform::allocateBlock(size);
    if (block == nullptr) {
        outOfMemory_ = true;
        return nullptr;
    }
    blocks_.push_back({block, size});
    if (!shared) return block;
    shared_ = block;
    sharedSize_ = size;
    sharedUsed_ = 0;
    return shared_;
}

std::size_t ModuleFile::readInto(std::uint8_t* data, std::size_t n) {
    std::size_t got = 0;
    while (got < n && descriptor_ != platform::kNoDescriptor) {
        const long long count = platform::readSome(descriptor_, data + got, n - got);
        if (count < 0) readFailed_ = true;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    return got;
}

// Bytes come from what was read ahead first, then from the file. A request
// the bytes read ahead do not cover gets a region of its own, which begins
// with them.
ByteView ModuleFile::readRegion(std::size_t n) {
    if (readFailed_ || outOfMemory_ || n == 0) return {};
    std::uint8_t* data = reserve(n);
    if (data == nullptr) return {};
    std::copy(ahead_.begin(), ahead_.end(), data);
    const std::size_t got = ahead_.size() + readInto(data + ahead_.size(), n - ahead_.size());
    ahead_ = {};
    if (n <= kLargestSharedRequest) sharedUsed_ += got;
    return ByteView(data, got);
}

ByteView ModuleFile::take(std::size_t n) {
    if (ahead_.size() < n) ahead_ = readRegion(n);
    const ByteView taken = ahead_.first(std::min(n, ahead_.size()));
    ahead_ = ahead_.subspan(taken.size());
    return taken;
}

void ModuleFile::readAhead(std::size_t n) {
    if (ahead_.size() < n) ahead_ = readRegion(n);
}

bool ModuleFile::skip(std::uint64_t n) {
    const std::size_t fromAhead = static_cast<std::size_t>(std::min<std::uint64_t>(n, ahead_.size()));
    ahead_ = ahead_.subspan(fromAhead);
    n -= fromAhead;
    if (n == 0) return true;
    if (readFailed_ || outOfMemory_) return false;
    // Sought as far as the file's size goes, read past it.
    if (seekable_) n -= platform::seekForward(descriptor_, n);
    std::uint8_t chunk[kSkipChunk];
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof chunk));
        const std::size_t got = readInto(chunk, want);
        if (got != want) return false;
        n -= got;
    }
    return true;
}

}  // namespace modbake
