/*
 * Runs the reader or the whole conversion on bytes in memory and returns plain values for tests to
 * inspect.
 */
#include "support/in_memory.h"

#include <sstream>

#include "programs/shared/messages.h"
#include "song/convert.h"
#include "song/song_writer.h"

namespace modbake::fixture {
namespace {

// Copies what readModule hands on into a HandedModule. It holds references, so the module and the
// bytes must outlive it.
class CollectingSink final : public PatternSink {
public:
    CollectingSink(HandedModule& module, const Bytes& bytes) : module_(module), bytes_(bytes) {}
    void beginModule(const ModuleHeader& header, std::span<const std::uint8_t> orders) override {
        module_.header = header;
        module_.orders.assign(orders.begin(), orders.end());
    }
    // The offset is a pointer difference, so the pattern's data must lie within the very bytes
    // given to the constructor.
    void takePattern(std::uint32_t, const StoredPattern& pattern) override {
        module_.patterns.push_back(
            {pattern.rowCount, Bytes(pattern.data.begin(), pattern.data.end()), pattern.data.data() - bytes_.data()});
    }

private:
    HandedModule& module_;
    const Bytes& bytes_;
};

}  // namespace

Conversion convertInMemory(const Bytes& bytes) {
    const SongResult result = convertModule(ByteView(bytes.data(), bytes.size()));
    // On failure the error line takes the place of the song source.
    if (result.error) return {false, errorLine(*result.error), ""};
    std::ostringstream out;
    writeSong(out, result.song);
    std::string warnings;
    for (const Warning& warning : result.song.warnings) warnings += warningLine(warning);
    return {true, out.str(), warnings};
}

HandedModule readInMemory(const Bytes& bytes) {
    HandedModule module;
    CollectingSink sink(module, bytes);
    MemorySource source(ByteView(bytes.data(), bytes.size()));
    // The sink fills module during this call, so patterns taken before an error stay in the result
    // beside it.
    module.error = readModule(source, sink);
    return module;
}

}  // namespace modbake::fixture
