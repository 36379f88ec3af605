// How numbers and places are written, in the song source, the messages and
// the report alike: hexadecimal as "%2.2x" (at least two lower-case digits,
// more when the value needs them: 256 is "100"), and a place in a pattern as
// "ptn:00 row:0a chn:2".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modbake {

void appendHex(std::string& text, std::uint64_t value);
// The same at `at`, which has room for the value's digits (eight for 32 bits,
// kMostHexDigits for any value); gives the end of what it wrote.
inline constexpr std::size_t kMostHexDigits = 16;
char* putHex(char* at, std::uint64_t value);
std::string hex(std::uint64_t value);
// How many digits hex(value) has.
std::size_t hexDigits(std::uint64_t value);

// A pattern and row in hexadecimal, a module channel (counted from 0) in
// decimal.
std::string placeText(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel);

}  // namespace modbake
