// Output for a file descriptor, buffered and written with few large writes,
// remembering whether a write failed: for the messages, the song source and
// the report alike.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string_view>

namespace modbake {

class DescriptorWriter {
public:
    explicit DescriptorWriter(int descriptor);

    void write(std::string_view text);
    // Writes out what is buffered; false once any write has failed.
    bool flush();
    [[nodiscard]] bool failed() const { return failed_; }

private:
    int descriptor_;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// A stream's way into a DescriptorWriter, for the writers that take a
// std::ostream. The messages use the writer itself, which spares a run
// without a module the setting up of the streams' locale.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor) : writer_(descriptor) {}
    [[nodiscard]] bool failed() const { return writer_.failed(); }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    DescriptorWriter writer_;
};

}  // namespace modbake
