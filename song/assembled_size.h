// What the song takes once assembled: two bytes a word, one a byte, as the
// song source's "dw" and "db" lines lay them out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modbake {

inline constexpr std::uint32_t kOrderWordBytes = 2;
inline constexpr std::uint32_t kOrderTerminatorBytes = 4;  // the 0 word and the loop word
inline constexpr std::uint32_t kBlockHeadBytes = 2;        // row count and tempo byte
inline constexpr std::uint32_t kRowBytes = 2;              // one per tone channel

// The order list of `positions` words and its terminator.
inline constexpr std::uint64_t orderListBytes(std::size_t positions) {
    return kOrderWordBytes * std::uint64_t{positions} + kOrderTerminatorBytes;
}

// A pattern's block: its head and its two row lists.
inline constexpr std::uint64_t blockBytes(std::uint32_t rowCount) {
    return kBlockHeadBytes + std::uint64_t{kRowBytes} * rowCount;
}

}  // namespace modbake
