// UTF-8 paths widened for the system's wide-character calls. Private to the
// Windows files of app/.
#pragma once

#include <windows.h>

#include <string>

namespace modbake::platform {

inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// The C runtime's calls take an unsigned count; larger requests are cut.
inline unsigned runtimeCount(std::size_t size) {
    constexpr std::size_t kLargestCall = std::size_t{1} << 30;
    return static_cast<unsigned>(size > kLargestCall ? kLargestCall : size);
}

}  // namespace modbake::platform
