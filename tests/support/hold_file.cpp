// Holds a file open for the Windows command tests, as an editor or a virus
// scanner may, sharing reads and writes but not its deletion, so that a
// rename over it meets a sharing violation until it lets go. Prints "held"
// once the file is open. Usage: hold_file FILE MILLISECONDS
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 3;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return kUsageStatus;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kFailureStatus;
    std::puts("held");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
