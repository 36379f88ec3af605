#include "programs/shared/descriptor_writer.h"

#include <algorithm>
#include <new>

#include "system/descriptors.h"

namespace modbake {
namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;

}  // namespace

// Without memory for a buffer, everything goes out as it comes: the writer
// never fails for want of memory, so the programs can make theirs before
// anything could report that it ran out.
DescriptorWriter::DescriptorWriter(int descriptor)
    : descriptor_(descriptor), buffer_(new (std::nothrow) char[kOutputBufferSize]) {}

void DescriptorWriter::write(std::string_view text) {
    if (!buffer_ || (used_ == 0 && text.size() >= kOutputBufferSize)) {
        if (!failed_) failed_ = !platform::writeAll(descriptor_, text.data(), text.size());
        return;
    }
    while (!text.empty()) {
        if (used_ == kOutputBufferSize) flush();
        const std::size_t part = std::min(text.size(), kOutputBufferSize - used_);
        std::copy_n(text.data(), part, buffer_.get() + used_);
        used_ += part;
        text.remove_prefix(part);
    }
}

bool DescriptorWriter::flush() {
    if (!failed_ && used_ > 0) failed_ = !platform::writeAll(descriptor_, buffer_.get(), used_);
    // Emptied after a failure too: write's loop needs the room, or it would never end.
    used_ = 0;
    return !failed_;
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
    writer_.write(std::string_view(text, static_cast<std::size_t>(count)));
    return writer_.failed() ? 0 : count;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    // End of file in place of a character asks for a flush alone; ch, still end of file, then
    // reports failure.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return writer_.flush() ? traits_type::not_eof(ch) : ch;
    const char c = traits_type::to_char_type(ch);
    writer_.write(std::string_view(&c, 1));
    return writer_.failed() ? traits_type::eof() : ch;
}

int DescriptorBuffer::sync() { return writer_.flush() ? 0 : -1; }

}  // namespace modbake
