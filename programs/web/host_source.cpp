#include "programs/web/host_source.h"

#include <algorithm>

#include <emscripten.h>

namespace modbake {
namespace {

// Each read asks the host for at least this much, so that a module of many
// small patterns costs few calls across to it, and the buffer holds the
// largest piece the reader takes at once besides one such read.
constexpr std::size_t kReadSize = 1 << 16;
constexpr std::size_t kBufferSize = kLargestTake + kReadSize;

// clang-format off
EM_JS(int, readFromHost, (double offset, std::uint8_t* into, std::size_t length), {
    return Module.readModule(offset, into, length);
});
// clang-format on

}  // namespace

HostSource::HostSource(std::uint64_t size) : size_(size), buffer_(kBufferSize) {}

ByteView HostSource::take(std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - position_));
    if (position_ < bufferStart_ || position_ + n > bufferStart_ + buffered_) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size_ - position_));
        const int got = readFailed_ ? -1 : readFromHost(static_cast<double>(position_), buffer_.data(), want);
        bufferStart_ = position_;
        buffered_ = got < 0 ? 0 : std::min(static_cast<std::size_t>(got), want);
        // A file that gives less than its size promised has changed or gone.
        if (buffered_ < n) {
            readFailed_ = true;
            n = buffered_;
        }
    }
    const ByteView piece(buffer_.data() + (position_ - bufferStart_), n);
    position_ += n;
    return piece;
}

bool HostSource::skip(std::uint64_t n) {
    if (n > size_ - position_) {
        position_ = size_;
        return false;
    }
    position_ += n;
    return true;
}

}  // namespace modbake
