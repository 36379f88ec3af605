// Descriptors on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/descriptors.h"
#include "system/win32/answers.h"
#include "system/win32/windows_text.h"

namespace modbake::platform {

// Checked through the system's standard handles rather than the C runtime's
// descriptors: asking the runtime about a descriptor that is not open may end
// the program.
ClosedDescriptors openStandardDescriptors() {
    constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    ClosedDescriptors closed;
    for (int descriptor = 0; descriptor <= kStandardError; ++descriptor) {
        if (isOpenStandardHandle(GetStdHandle(kStandardHandles[descriptor]))) continue;
        if (descriptor == kStandardOutput) closed.output = true;
        if (descriptor == kStandardError) closed.error = true;
        const int opened = _wopen(L"NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) continue;
        if (opened != descriptor) {
            _dup2(opened, descriptor);
            _close(opened);
        }
    }
    return closed;
}

bool writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const int written = _write(descriptor, data, runtimeCount(size));
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace modbake::platform
