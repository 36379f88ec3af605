// The song source's file on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <optional>

#include "app/interrupts.h"
#include "app/song_output.h"
#include "app/windows_text.h"

namespace modbake::platform {
namespace {

// Another program (a virus scanner, an editor, a second modbake) may hold the
// target open for a moment; the replace is tried again for about two seconds.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplaceRetryMilliseconds = 50;

// The path the system gives an existing file, with its links followed.
std::optional<std::wstring> finalPathOf(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length);
        length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    CloseHandle(handle);
    if (length == 0 || length >= final.size()) return std::nullopt;
    final.resize(length);
    return final;
}

// One attempt at putting the temporary file in the target's place. Replacing
// keeps the old file's attributes, ACL and other streams, as a rename would
// not.
bool replaceOnce(const std::wstring& from, const std::wstring& to, bool replace, DWORD& error) {
    if (replace && ReplaceFileW(to.c_str(), from.c_str(), nullptr, 0, nullptr, nullptr) != 0) return true;
    error = GetLastError();
    // The earlier song source went away in the meantime: the new one is renamed into its place.
    if (replace && error != ERROR_FILE_NOT_FOUND) return false;
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    error = GetLastError();
    return false;
}

}  // namespace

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

bool isTheModule(const OutputTarget& target, const std::string& modulePath) {
    const std::optional<std::wstring> module = finalPathOf(widen(modulePath));
    const std::optional<std::wstring> replaced = module ? finalPathOf(widen(target.path)) : std::nullopt;
    return replaced && CompareStringOrdinal(module->c_str(), static_cast<int>(module->size()), replaced->c_str(),
                                            static_cast<int>(replaced->size()), TRUE) == CSTR_EQUAL;
}

std::uint64_t processId() { return static_cast<std::uint64_t>(GetCurrentProcessId()); }

CreatedFile createExclusive(const std::string& path, const OutputTarget&) {
    CreatedFile created;
    recordTemporary(path);
    // Shared for deleting, so that the console handler can remove it.
    const HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        created.nameTaken = GetLastError() == ERROR_FILE_EXISTS;
        forgetTemporary();
        return created;
    }
    // Text mode: the C runtime writes each "\n" as CRLF, as Windows text files have.
    created.descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (created.descriptor < 0) {
        CloseHandle(handle);
        removeTemporary(path);
    }
    return created;
}

int openInPlace(const std::string& path) { return _wopen(widen(path).c_str(), _O_WRONLY | _O_TEXT); }

bool closeOutput(int descriptor) { return _close(descriptor) == 0; }

bool replaceTarget(const std::string& temporary, const OutputTarget& target) {
    const std::wstring from = widen(temporary);
    const std::wstring to = widen(target.path);
    const bool replace = target.kind == OutputTarget::Kind::ReplaceFile;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        if (commitTemporary([&] { return replaceOnce(from, to, replace, error); })) return true;
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
            error != ERROR_UNABLE_TO_REMOVE_REPLACED)
            return false;
        Sleep(kReplaceRetryMilliseconds);
    }
    return false;
}

void removeTemporary(const std::string& temporary) {
    forgetTemporary();
    _wremove(widen(temporary).c_str());
}

}  // namespace modbake::platform
