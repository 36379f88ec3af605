/*
 * Gathers text in one fixed buffer and hands it to a descriptor when the buffer is full, on an
 * explicit flush and at destruction.
 */
#include "app/console.h"

#include <algorithm>

#include "app/descriptors.h"

namespace modbake {
namespace {

constexpr std::size_t kConsoleBufferSize = 1 << 16;

}  // namespace

Console::Console() : Console(platform::kStandardOutput) {}

Console::Console(int descriptor)
    : descriptor_(descriptor), buffer_(std::make_unique_for_overwrite<char[]>(kConsoleBufferSize)) {}

Console::~Console() { flush(); }

void Console::write(std::string_view text) {
    written_ = written_ || !text.empty();
    while (!text.empty()) {
        if (used_ == kConsoleBufferSize) flush();
        const std::size_t part = std::min(text.size(), kConsoleBufferSize - used_);
        std::copy_n(text.data(), part, buffer_.get() + used_);
        used_ += part;
        text.remove_prefix(part);
    }
}

void Console::flush() {
    // After a failed write the descriptor is not tried again; later text is still accepted, then
    // dropped here.
    if (!failed_ && used_ > 0) failed_ = !platform::writeAll(descriptor_, buffer_.get(), used_);
    used_ = 0;
}

}  // namespace modbake
