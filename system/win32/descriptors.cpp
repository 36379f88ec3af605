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

namespace {

// A console takes text as UTF-16, through WriteConsoleW; the bytes the
// program writes are UTF-8, turned a piece at a time in a buffer of fixed
// size, so that even the line for memory that ran out needs none.
constexpr std::size_t kConsolePiece = 4096;
constexpr std::size_t kLongestCharacter = 4;

// The first bytes of a character that the last write to a console cut off,
// kept until the next one brings the rest: each WriteConsoleW takes whole
// characters. One for each standard descriptor.
struct CutCharacter {
    char bytes[kLongestCharacter];
    std::size_t size = 0;
};
CutCharacter gCut[kStandardError + 1];

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes a character takes, told from its first byte (1 for a byte that
// begins none, which the conversion replaces).
std::size_t characterLength(char first) {
    const auto c = static_cast<unsigned char>(first);
    return c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// How many bytes at the end of `data` begin a character that they do not finish.
std::size_t cutAtEnd(const char* data, std::size_t size) {
    for (std::size_t back = 1; back <= size && back < kLongestCharacter; ++back) {
        if (isContinuation(data[size - back])) continue;
        return characterLength(data[size - back]) > back ? back : 0;
    }
    return 0;
}

bool writeWide(HANDLE console, const wchar_t* text, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (WriteConsoleW(console, text, count, &written, nullptr) == 0 || written == 0) return false;
        text += written;
        count -= written;
    }
    return true;
}

// Whole characters only: a piece never ends inside one.
bool writeWholeCharacters(HANDLE console, const char* data, std::size_t size) {
    wchar_t wide[kConsolePiece];
    while (size > 0) {
        std::size_t piece = size < kConsolePiece ? size : kConsolePiece;
        if (piece < size) piece -= cutAtEnd(data, piece);
        const int count =
            MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(piece), wide, static_cast<int>(kConsolePiece));
        if (count <= 0 || !writeWide(console, wide, static_cast<DWORD>(count))) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool writeToConsole(HANDLE console, CutCharacter& cut, const char* data, std::size_t size) {
    // The rest of a character cut off last time comes first.
    if (cut.size > 0) {
        const std::size_t wanted = characterLength(cut.bytes[0]);
        while (cut.size < wanted && size > 0 && isContinuation(*data)) {
            cut.bytes[cut.size++] = *data++;
            --size;
        }
        if (cut.size < wanted && size == 0) return true;
        const std::size_t whole = cut.size;
        cut.size = 0;
        if (!writeWholeCharacters(console, cut.bytes, whole)) return false;
    }
    const std::size_t tail = cutAtEnd(data, size);
    if (!writeWholeCharacters(console, data, size - tail)) return false;
    for (std::size_t k = 0; k < tail; ++k) cut.bytes[k] = data[size - tail + k];
    cut.size = tail;
    return true;
}

}  // namespace

bool writeAll(int descriptor, const char* data, std::size_t size) {
    // On a console every line goes out as characters, whatever its code
    // page; redirected, the bytes go out as they are.
    if (descriptor >= 0 && descriptor <= kStandardError) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
        DWORD mode = 0;
        if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0)
            return writeToConsole(handle, gCut[descriptor], data, size);
    }
    while (size > 0) {
        const int written = _write(descriptor, data, runtimeCount(size));
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace modbake::platform
