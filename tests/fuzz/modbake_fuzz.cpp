// libFuzzer target: the whole conversion on arbitrary bytes, in memory.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "song/song_source.h"
#include "xm/module_reader.h"

namespace {

// Takes whatever is written and keeps none of it.
class DiscardBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const modbake::ModuleResult result = modbake::readModule(modbake::ModuleImage(data, size));
    if (result.error) {
        const std::string text = modbake::errorText(*result.error);
        if (text.rfind("Error: ", 0) != 0 || text.back() != '\n') __builtin_trap();
        return 0;
    }
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::ostream warnings(&discard);
    modbake::writeSongSource(out, warnings, result.module);
    return 0;
}
