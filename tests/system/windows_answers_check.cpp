// The Windows rules for two answers of the system that Wine never gives: a
// NULL standard handle (Wine gives a program started with a closed
// descriptor a handle of its own), and a sharing violation on a rename (Wine
// says access denied). A Windows program, run under Wine by the command
// tests; prints each rule it finds broken and ends with status 1 if any.
#include <windows.h>

#include <cstdio>

#include "system/win32/answers.h"

int main() {
    using modbake::platform::isOpenStandardHandle;
    using modbake::platform::renameMayBeRetried;
    int broken = 0;
    const auto expect = [&](bool holds, const char* rule) {
        if (holds) return;
        std::printf("%s\n", rule);
        ++broken;
    };
    expect(!isOpenStandardHandle(nullptr), "a NULL standard handle counts as closed");
    expect(!isOpenStandardHandle(INVALID_HANDLE_VALUE), "INVALID_HANDLE_VALUE counts as closed");
    const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    expect(null != INVALID_HANDLE_VALUE && isOpenStandardHandle(null), "an open handle counts as open");
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    expect(renameMayBeRetried(ERROR_SHARING_VIOLATION), "a rename refused by a sharing violation is tried again");
    expect(renameMayBeRetried(ERROR_ACCESS_DENIED), "a rename refused as access denied is tried again");
    expect(!renameMayBeRetried(ERROR_DISK_FULL), "a rename on a full disk is not tried again");
    return broken == 0 ? 0 : 1;
}
