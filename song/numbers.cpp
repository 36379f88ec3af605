#include "song/numbers.h"

namespace modbake {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned kDigitBits = 4;
constexpr unsigned kDigitMask = 0xF;
constexpr int kLeastDigits = 2;

}  // namespace

void appendHex(std::string& text, std::uint64_t value) {
    // The digits are put in from the last, then appended in one piece: a
    // song source holds three numbers a block.
    constexpr int kMostDigits = 16;
    char digits[kMostDigits];
    int first = kMostDigits;
    do {
        digits[--first] = kHexDigits[value & kDigitMask];
        value >>= kDigitBits;
    } while (value != 0);
    while (kMostDigits - first < kLeastDigits) digits[--first] = '0';
    text.append(digits + first, static_cast<std::size_t>(kMostDigits - first));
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
