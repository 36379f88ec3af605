// Output for a file descriptor, buffered and written with few large writes,
// remembering whether a write failed: for the messages, the song source and
// the report alike.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string_view>

#include "song/song_writer.h"

namespace modbake {

class DescriptorWriter final : public TextSink {
public:
    // Allocates nothing that could fail: where the buffer cannot be had,
    // every write goes straight to the descriptor.
    explicit DescriptorWriter(int descriptor);

    // A piece of a buffer's size or more, with nothing buffered before it,
    // is written as it is: the song source comes in such pieces already.
    void write(std::string_view text) override;
    // Writes out what is buffered; false once any write has failed.
    bool flush();
    [[nodiscard]] bool failed() const { return failed_; }

private:
    int descriptor_;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// A stream's way into a DescriptorWriter, for the report's writers, which
// take a std::ostream. The messages and the song source use the writer
// itself, which spares modbake the setting up of the streams' locale.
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
