// UTF-8 paths widened for the system's wide-character calls, and the
// program's arguments narrowed to UTF-8. Private to the files of system/win32/.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace modbake::platform {

inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

inline std::string narrow(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The program's arguments, as the system gives them, in UTF-8.
inline std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(narrow(argv[i]));
    return arguments;
}

// The C runtime's calls take an unsigned count; larger requests are cut.
inline unsigned runtimeCount(std::size_t size) {
    constexpr std::size_t kLargestCall = std::size_t{1} << 30;
    return static_cast<unsigned>(size > kLargestCall ? kLargestCall : size);
}

}  // namespace modbake::platform
