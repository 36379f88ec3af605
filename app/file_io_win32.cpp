// The file system, descriptors and console events on Windows. Paths are UTF-8
// and are widened for the system's wide-character calls.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/platform.h"

namespace modbake::platform {
namespace {

// Another program (a virus scanner, an editor, a second modbake) may hold the
// target open for a moment; the rename is tried again for about two seconds.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplaceRetryMilliseconds = 50;

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// The temporary song source, as the console handler sees it; the handler
// runs on a thread of its own, so the path is guarded.
CRITICAL_SECTION gTempPathLock;
std::wstring gTempPath;

void setTempPath(const std::wstring& path) {
    EnterCriticalSection(&gTempPathLock);
    gTempPath = path;
    LeaveCriticalSection(&gTempPathLock);
}

// Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown: remove the
// temporary song source, then end the run with the status an interrupted
// program gets. The file is open with FILE_SHARE_DELETE, so it can be removed
// while it is. The lock is kept: the run must not rename the file after this.
BOOL WINAPI onConsoleEvent(DWORD) {
    EnterCriticalSection(&gTempPathLock);
    if (!gTempPath.empty()) DeleteFileW(gTempPath.c_str());
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

bool isDiskFileOrPipe(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

// Checked through the system's standard handles rather than the C runtime's
// descriptors: asking the runtime about a descriptor that is not open may end
// the program.
void openStandardDescriptors() {
    constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const HANDLE handle = GetStdHandle(kStandardHandles[descriptor]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        const int opened = _wopen(L"NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) continue;
        if (opened != descriptor) {
            _dup2(opened, descriptor);
            _close(opened);
        }
    }
}

void installInterruptHandlers() {
    InitializeCriticalSection(&gTempPathLock);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int openInput(const std::string& path, InputKind& kind, bool& seekable) {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        kind = InputKind::CantRead;
        return kNoDescriptor;
    }
    const int descriptor = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        kind = InputKind::CantOpen;
        return kNoDescriptor;
    }
    // A serial port, a printer or the console would block or never end.
    if (!isDiskFileOrPipe(descriptor)) {
        _close(descriptor);
        kind = InputKind::CantRead;
        return kNoDescriptor;
    }
    kind = InputKind::Readable;
    seekable = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_DISK;
    return descriptor;
}

long long readSome(int descriptor, std::uint8_t* data, std::size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _read(descriptor, data, chunk);
}

bool seekForward(int descriptor, std::uint64_t count) {
    const long long position = _telli64(descriptor);
    const long long size = _filelengthi64(descriptor);
    if (position < 0 || size < 0) return false;
    const auto left = static_cast<std::uint64_t>(size > position ? size - position : 0);
    if (count > left) {
        _lseeki64(descriptor, 0, SEEK_END);
        return false;
    }
    return _lseeki64(descriptor, static_cast<long long>(count), SEEK_CUR) >= 0;
}

void closeDescriptor(int descriptor) { _close(descriptor); }

// Links are not followed on Windows: a song source kept as one is replaced.
OutputTarget resolveOutputTarget(const std::string& path) {
    OutputTarget target;
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    target.path = path;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        target.kind = OutputTarget::Kind::NewFile;
    } else if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        target.kind = OutputTarget::Kind::ReplaceFile;
    }
    return target;
}

int createExclusive(const std::string& path, const OutputTarget&, bool& exists) {
    exists = false;
    const std::wstring wide = widen(path);
    // Shared for deleting, so that the console handler can remove it.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        exists = GetLastError() == ERROR_FILE_EXISTS;
        return kNoDescriptor;
    }
    setTempPath(wide);
    // Text mode: the C runtime writes each "\n" as CRLF, as Windows text files have.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(handle);
        removeTemporary(path);
    }
    return descriptor;
}

int openInPlace(const std::string& path) { return _wopen(widen(path).c_str(), _O_WRONLY | _O_TEXT); }

long long writeSome(int descriptor, const char* data, std::size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(descriptor, data, chunk);
}

bool closeOutput(int descriptor) { return _close(descriptor) == 0; }

bool replaceTarget(const std::string& temporary, const std::string& target) {
    const std::wstring from = widen(temporary);
    const std::wstring to = widen(target);
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        EnterCriticalSection(&gTempPathLock);
        const bool interrupted = gTempPath.empty();
        const bool moved = !interrupted && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        const DWORD error = GetLastError();
        if (moved) gTempPath.clear();
        LeaveCriticalSection(&gTempPathLock);
        if (moved) return true;
        if (interrupted || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(kReplaceRetryMilliseconds);
    }
    return false;
}

void removeTemporary(const std::string& temporary) {
    setTempPath({});
    _wremove(widen(temporary).c_str());
}

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace modbake::platform
