// A bounds-checked little-endian reader over a read-only byte view.
//
// Every read checks `n <= size - pos`, which cannot overflow because pos never
// exceeds size. A read that does not fit returns 0 and sets a sticky failure
// flag; the cursor then stands at the end, so later reads fail too, and a
// caller can run a whole sequence of reads and check `failed()` once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace modbake {

using ByteView = std::span<const std::uint8_t>;

class ByteCursor {
public:
    explicit ByteCursor(ByteView bytes, std::size_t position = 0) noexcept
        : bytes_(bytes), pos_(position <= bytes.size() ? position : bytes.size()), failed_(position > bytes.size()) {}

    [[nodiscard]] bool failed() const noexcept { return failed_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - pos_; }

    [[nodiscard]] bool canRead(std::size_t n) const noexcept { return n <= bytes_.size() - pos_; }

    std::uint8_t u8() noexcept {
        if (!canRead(1)) return fail();
        return bytes_[pos_++];
    }

    std::uint16_t u16() noexcept {
        if (!canRead(2)) return fail();
        const auto value = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return value;
    }

    std::uint32_t u32() noexcept {
        if (!canRead(4)) return fail();
        const std::uint32_t value = std::uint32_t{bytes_[pos_]} | (std::uint32_t{bytes_[pos_ + 1]} << 8) |
                                    (std::uint32_t{bytes_[pos_ + 2]} << 16) | (std::uint32_t{bytes_[pos_ + 3]} << 24);
        pos_ += 4;
        return value;
    }

    void skip(std::size_t n) noexcept {
        if (!canRead(n)) {
            fail();
            return;
        }
        pos_ += n;
    }

    // The next n bytes as a view of their own; the cursor moves past them.
    ByteView subView(std::size_t n) noexcept {
        if (!canRead(n)) {
            fail();
            return {};
        }
        const ByteView view = bytes_.subspan(pos_, n);
        pos_ += n;
        return view;
    }

private:
    std::uint8_t fail() noexcept {
        failed_ = true;
        pos_ = bytes_.size();
        return 0;
    }

    ByteView bytes_;
    std::size_t pos_;
    bool failed_;
};

}  // namespace modbake
