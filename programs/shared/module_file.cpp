#include "programs/shared/module_file.h"

#include <algorithm>
#include <memory>

namespace modbake {
namespace {

// Each read asks for at least this much, so that a module of many small
// patterns costs few calls. The buffer holds the largest piece the reader
// takes at once besides one such read.
constexpr std::size_t kReadSize = 1 << 16;
constexpr std::size_t kInputBufferSize = kLargestTake + kReadSize;

}  // namespace

ModuleFile::ModuleFile() : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kInputBufferSize)) {}

ModuleFile::~ModuleFile() { close(); }

std::optional<InputFailure> ModuleFile::open(const std::string& path) {
    const platform::OpenedInput opened = platform::openInput(path);
    descriptor_ = opened.descriptor;
    seekable_ = opened.seekable;
    ownsDescriptor_ = descriptor_ != platform::kNoDescriptor;
    if (ownsDescriptor_) identity_ = platform::identityOf(descriptor_);
    return opened.failure;
}

void ModuleFile::openStandardInput() {
    descriptor_ = platform::kStandardInput;
    ownsDescriptor_ = false;
    seekable_ = false;
    identity_ = platform::identityOf(descriptor_);
}

bool ModuleFile::isWrittenBy(int descriptor) const {
    return descriptor_ != platform::kNoDescriptor && platform::writesIntoTheModule(descriptor, descriptor_);
}

void ModuleFile::close() {
    if (ownsDescriptor_) platform::closeDescriptor(descriptor_);
    descriptor_ = platform::kNoDescriptor;
    ownsDescriptor_ = false;
}

// Makes at least n bytes ready in the buffer, unless the input ends first,
// by reads of at least kReadSize each. What is left is moved to the front
// only when the rest of the buffer cannot take the next read, so that most
// bytes are never moved. With n at most kLargestTake, what is left is less
// than that, so the buffer then always has room for a whole read.
bool ModuleFile::fill(std::size_t n) {
    const auto ready = [&] { return end_ - start_; };
    if (ready() >= n) return true;
    // No more than one read's worth past what is needed, so that a small
    // module's samples are not read for nothing.
    const auto wanted = [&] { return std::max(kReadSize, n - ready()); };
    while (ready() < n && !ended_) {
        if (kInputBufferSize - end_ < wanted()) {
            std::copy(buffer_.get() + start_, buffer_.get() + end_, buffer_.get());
            end_ -= start_;
            start_ = 0;
        }
        const std::size_t want = std::min(wanted(), kInputBufferSize - end_);
        const long long count =
            descriptor_ == platform::kNoDescriptor ? 0 : platform::readSome(descriptor_, buffer_.get() + end_, want);
        if (count < 0) readFailed_ = true;
        if (count <= 0) {
            ended_ = true;
            break;
        }
        end_ += static_cast<std::size_t>(count);
    }
    return ready() >= n;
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
    // Sought as far as the file's size goes, read through the buffer past it,
    // and on an input that cannot seek.
    if (seekable_) n -= platform::seekForward(descriptor_, n);
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, kLargestTake));
        if (!fill(want)) return false;
        start_ += want;
        n -= want;
    }
    return true;
}

}  // namespace modbake
