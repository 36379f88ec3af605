#include "song/numbers.h"

namespace modbake {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned kDigitBits = 4;
constexpr unsigned kDigitMask = 0xF;
constexpr int kLeastDigits = 2;

}  // namespace

void appendHex(std::string& text, std::uint64_t value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = kHexDigits[value & kDigitMask];
        value >>= kDigitBits;
    } while (value != 0);
    while (count < kLeastDigits) digits[count++] = '0';
    while (count > 0) text += digits[--count];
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
