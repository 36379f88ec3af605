#include "app/file_io.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/platform.h"

namespace modbake {
namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;
// Each read asks for at least this much, so that a module of many small
// patterns costs few calls. The buffer holds the largest piece the reader
// takes at once besides one such read.
constexpr std::size_t kReadSize = 1 << 16;
constexpr std::size_t kInputBufferSize = kLargestTake + kReadSize;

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

ModuleFile::ModuleFile() : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kInputBufferSize)) {}

ModuleFile::~ModuleFile() { close(); }

OpenStatus ModuleFile::open(const std::string& path) {
    platform::InputKind kind = platform::InputKind::CantOpen;
    descriptor_ = platform::openInput(path, kind, seekable_);
    ownsDescriptor_ = descriptor_ != platform::kNoDescriptor;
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

void ModuleFile::openStandardInput() {
    descriptor_ = platform::kStandardInput;
    ownsDescriptor_ = false;
    seekable_ = false;
}

void ModuleFile::close() {
    if (ownsDescriptor_) platform::closeDescriptor(descriptor_);
    descriptor_ = platform::kNoDescriptor;
    ownsDescriptor_ = false;
}

// Makes at least n bytes ready in the buffer, unless the input ends first:
// what is left is moved to the front, and the buffer filled by reads of at
// least kReadSize each.
bool ModuleFile::fill(std::size_t n) {
    if (end_ - start_ >= n) return true;
    std::copy(buffer_.get() + start_, buffer_.get() + end_, buffer_.get());
    end_ -= start_;
    start_ = 0;
    while (end_ < n && !ended_) {
        // No more than one read's worth past what is needed, so that a small
        // module's samples are not read for nothing.
        const std::size_t want = std::min(std::max(kReadSize, n - end_), kInputBufferSize - end_);
        const long long count =
            descriptor_ == platform::kNoDescriptor ? 0 : platform::readSome(descriptor_, buffer_.get() + end_, want);
        if (count < 0) readFailed_ = true;
        if (count <= 0) {
            ended_ = true;
            break;
        }
        end_ += static_cast<std::size_t>(count);
    }
    return end_ >= n;
}

ByteView ModuleFile::take(std::size_t n) {
    n = std::min(n, kLargestTake);
    fill(n);
    const std::size_t taken = std::min(n, end_ - start_);
    const ByteView view(buffer_.get() + start_, taken);
    start_ += taken;
    return view;
}

bool ModuleFile::skip(std::uint64_t n) {
    const std::size_t fromBuffer = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - start_));
    start_ += fromBuffer;
    n -= fromBuffer;
    if (n == 0) return true;
    if (ended_) return false;
    if (seekable_) return platform::seekForward(descriptor_, n);
    // An input that cannot seek is read through the buffer.
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, kInputBufferSize));
        if (!fill(want)) return false;
        start_ += want;
        n -= want;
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
