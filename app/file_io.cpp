#include "app/file_io.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/platform.h"

namespace modbake {
namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;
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

constexpr int kTempNameAttempts = 100;

// Creates a new temporary file of a random name in `directory`, trying other
// names while one is taken; gives its descriptor and path.
int createTemporary(const std::string& directory, const platform::OutputTarget& target, std::string& path) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".modbake-%016llx.tmp", static_cast<unsigned long long>(random()));
        const std::string candidate = directory + name;
        bool exists = false;
        const int descriptor = platform::createExclusive(candidate, target, exists);
        if (descriptor >= 0) {
            path = candidate;
            return descriptor;
        }
        if (!exists) break;
    }
    return platform::kNoDescriptor;
}

}  // namespace

std::string platform::directoryOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

void prepareProcess() {
    platform::openStandardDescriptors();
    platform::installInterruptHandlers();
}

ModuleFile::~ModuleFile() {
    close();
    for (const Block& block : blocks_) platform::releaseBlock(block.bytes, block.size);
}

OpenStatus ModuleFile::open(const std::string& path) {
    platform::InputKind kind = platform::InputKind::CantOpen;
    descriptor_ = platform::openInput(path, kind, seekable_);
    switch (kind) {
        case platform::InputKind::Readable:
            return OpenStatus::Opened;
        case platform::InputKind::CantOpen:
            return OpenStatus::CantOpen;
        case platform::InputKind::CantRead:
            return OpenStatus::CantRead;
    }
    return OpenStatus::CantOpen;
}

OpenStatus ModuleFile::openStandardInput() {
    descriptor_ = 0;
    seekable_ = false;
    return OpenStatus::Opened;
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
    if (seekable_) return platform::seekForward(descriptor_, n);
    std::uint8_t chunk[kSkipChunk];
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof chunk));
        const std::size_t got = readInto(chunk, want);
        if (got != want) return false;
        n -= got;
    }
    return true;
}

DescriptorBuffer::DescriptorBuffer(int descriptor)
    : descriptor_(descriptor), buffer_(std::make_unique_for_overwrite<char[]>(kOutputBufferSize)) {
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
}

bool DescriptorBuffer::drain() {
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && !failed_) {
        const long long written = platform::writeSome(descriptor_, data, left);
        if (written <= 0) {
            failed_ = true;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
    return !failed_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

SongSourceFile::~SongSourceFile() { discard(); }

OutputStatus SongSourceFile::create(const std::string& targetPath) {
    const platform::OutputTarget target = platform::resolveOutputTarget(targetPath);
    targetPath_ = target.path;
    switch (target.kind) {
        case platform::OutputTarget::Kind::Refused:
            return OutputStatus::CantCreate;
        case platform::OutputTarget::Kind::InPlace:
            descriptor_ = platform::openInPlace(target.path);
            if (descriptor_ < 0) return OutputStatus::CantWrite;
            break;
        case platform::OutputTarget::Kind::NewFile:
        case platform::OutputTarget::Kind::ReplaceFile:
            descriptor_ = createTemporary(platform::directoryOf(target.path), target, tempPath_);
            if (descriptor_ < 0) return OutputStatus::CantCreate;
            break;
    }
    buffer_ = std::make_unique<DescriptorBuffer>(descriptor_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return OutputStatus::Done;
}

OutputStatus SongSourceFile::commit() {
    stream_->flush();
    const bool written = !buffer_->failed() && stream_->good();
    const bool closed = platform::closeOutput(descriptor_);
    descriptor_ = -1;
    if (!written || !closed) {
        discard();
        return OutputStatus::CantWrite;
    }
    if (!tempPath_.empty()) {
        if (!platform::replaceTarget(tempPath_, targetPath_)) {
            discard();
            return OutputStatus::CantCreate;
        }
        tempPath_.clear();
    }
    return OutputStatus::Done;
}

void SongSourceFile::discard() {
    if (descriptor_ >= 0) platform::closeOutput(descriptor_);
    descriptor_ = -1;
    if (!tempPath_.empty()) platform::removeTemporary(tempPath_);
    tempPath_.clear();
}

}  // namespace modbake
