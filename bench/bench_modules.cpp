#include "bench_modules.h"

#include <array>
#include <string_view>

namespace modbake::bench {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Appends one entry in the form asked for; `randomBits` picks the fields a
// RandomFlags entry stores.
void putEntry(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, 5>& fields, EntryForm form,
              std::uint32_t randomBits) {
    constexpr std::size_t kVolume = 2;
    std::uint8_t flags = 0x80;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        bool stored = fields[k] != 0;
        if (form == EntryForm::PackedAllButVolume) stored = k != kVolume;
        if (form == EntryForm::RandomFlags) stored = (randomBits >> k) & 1;
        flags |= stored ? 1 << k : 0;
    }
    const bool unpacked = form == EntryForm::Unpacked || flags == 0x9f;
    if (!unpacked) out.push_back(flags);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (unpacked || (flags & (1 << k))) out.push_back(fields[k]);
    }
}

}  // namespace

std::vector<std::uint8_t> makeModule(std::uint32_t patterns, std::uint16_t rows, std::uint16_t channels,
                                     EntryForm form) {
    constexpr std::size_t kEntryBytes = 5;
    std::vector<std::uint8_t> out;
    out.reserve(336 + patterns * (9 + std::size_t{rows} * channels * kEntryBytes));
    for (const char c : std::string_view("Extended Module: modbake benchmark   \x1a"))
        out.push_back(static_cast<std::uint8_t>(c));
    out.resize(58, 0);
    put16(out, 0x0104);  // the format version trackers save today
    put32(out, 276);
    put16(out, 256);  // song length
    put16(out, 0);
    put16(out, channels);
    put16(out, patterns);
    put16(out, 0);
    put16(out, 1);
    put16(out, 6);
    put16(out, 125);
    for (std::uint32_t k = 0; k < 256; ++k)
        out.push_back(static_cast<std::uint8_t>(k % (patterns < 256 ? patterns : 256)));

    std::uint32_t random = 12345;
    const auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 16;
    };
    for (std::uint32_t p = 0; p < patterns; ++p) {
        put32(out, 9);
        out.push_back(0);
        put16(out, rows);
        const std::size_t sizeAt = out.size();
        put16(out, 0);  // the data size, set below
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                const std::uint32_t roll = next();
                std::uint8_t note = 0, instrument = 0, effect = 0, parameter = 0;
                if (c < 2 && roll % 4 == 0) {
                    note = static_cast<std::uint8_t>(24 + roll % 47);
                    instrument = 1;
                } else if (roll % 8 == 1) {
                    note = static_cast<std::uint8_t>(49 + roll % 12);
                    instrument = 2;
                }
                if (roll % 97 == 0) {
                    effect = 15;
                    parameter = static_cast<std::uint8_t>(1 + roll % 31);
                }
                putEntry(out, {note, instrument, 0x40, effect, parameter}, form, roll >> 10);
            }
        }
        const std::size_t size = out.size() - sizeAt - 2;
        out[sizeAt] = static_cast<std::uint8_t>(size);
        out[sizeAt + 1] = static_cast<std::uint8_t>(size >> 8);
    }
    return out;
}

}  // namespace modbake::bench
