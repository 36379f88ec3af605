/*
 * Writes numbers in hexadecimal; the string forms all go through putHex, which takes its digit
 * count from hexDigits before filling in.
 */
#include "song/numbers.h"

#include <algorithm>
#include <bit>

namespace modbake {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned kDigitBits = 4;
constexpr unsigned kDigitMask = 0xF;
constexpr int kLeastDigits = 2;

}  // namespace

std::size_t hexDigits(std::uint64_t value) {
    const int bits = static_cast<int>(std::bit_width(value));
    // Rounds the bit width up to whole digits: 256 has 9 bits, and (9 + 3) / 4 gives 3; 0 has
    // none, so the minimum applies.
    return static_cast<std::size_t>(
        std::max(kLeastDigits, (bits + static_cast<int>(kDigitBits) - 1) / static_cast<int>(kDigitBits)));
}

char* putHex(char* at, std::uint64_t value) {
    // As many digits as the value has, at least two, put in from the last.
    const int count = static_cast<int>(hexDigits(value));
    for (int k = count - 1; k >= 0; --k) {
        // Once the value has run out, the places left get '0': 10 becomes "0a".
        at[k] = kHexDigits[value & kDigitMask];
        value >>= kDigitBits;
    }
    return at + count;
}

void appendHex(std::string& text, std::uint64_t value) {
    char digits[kMostHexDigits];
    // putHex writes no terminating null, so its returned end bounds the append.
    text.append(digits, putHex(digits, value));
}

std::string hex(std::uint64_t value) {
    std::string text;
    appendHex(text, value);
    return text;
}

std::string placeText(std::uint32_t pattern, std::uint32_t row, std::uint32_t channel) {
    return "ptn:" + hex(pattern) + " row:" + hex(row) + " chn:" + std::to_string(channel);
}

}  // namespace modbake
