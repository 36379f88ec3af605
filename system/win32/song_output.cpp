// The song source's file on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <optional>

#include "system/interrupts.h"
#include "system/song_output.h"
#include "system/win32/windows_text.h"

namespace modbake::platform {
namespace {

// Another program (a virus scanner, an editor, a second modbake) may hold the
// target open for a moment; the rename is tried again for about two seconds.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplaceRetryMilliseconds = 50;

// The attributes a replace carries over: what the user set, not what the
// system keeps (read-only files are refused before this).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

// The access control list of a file, with whether it is protected from what
// its folder passes on; owned by the value.
class AccessList {
public:
    AccessList() = default;
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;
    ~AccessList() { LocalFree(descriptor_); }

    bool readFrom(HANDLE file) {
        return GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list_, nullptr,
                               &descriptor_) == ERROR_SUCCESS;
    }
    bool readFrom(const std::wstring& path) {
        return GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list_,
                                     nullptr, &descriptor_) == ERROR_SUCCESS;
    }
    [[nodiscard]] bool isProtected() const {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return GetSecurityDescriptorControl(descriptor_, &control, &revision) != 0 &&
               (control & SE_DACL_PROTECTED) != 0;
    }
    // Entry for entry the same list, and protected alike.
    [[nodiscard]] bool sameAs(const AccessList& other) const {
        if (isProtected() != other.isProtected() || (list_ == nullptr) != (other.list_ == nullptr)) return false;
        if (list_ == nullptr) return true;
        if (list_->AceCount != other.list_->AceCount) return false;
        for (DWORD index = 0; index < list_->AceCount; ++index) {
            void* mine = nullptr;
            void* theirs = nullptr;
            if (GetAce(list_, index, &mine) == 0 || GetAce(other.list_, index, &theirs) == 0) return false;
            const WORD size = static_cast<ACE_HEADER*>(mine)->AceSize;
            if (size != static_cast<ACE_HEADER*>(theirs)->AceSize || std::memcmp(mine, theirs, size) != 0) return false;
        }
        return true;
    }
    bool writeTo(HANDLE file) const {
        const SECURITY_INFORMATION inheritance =
            isProtected() ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
        return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr, list_,
                               nullptr) == ERROR_SUCCESS;
    }

private:
    PACL list_ = nullptr;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// The new song source takes over the old one's attributes and access control
// list, as ReplaceFileW gives them to the file that replaces another; a list
// inherited from the folder stays inherited, and one that is the same as the
// new file's is left as it is. (ReplaceFileW itself is not
// used: Wine's moves the old file aside under a name of its own, and may
// leave it there.) False when the list cannot be copied, so that the new file
// never gives more than the old one did.
bool takeOverAttributes(const std::wstring& old, HANDLE replacement) {
    const DWORD attributes = GetFileAttributesW(old.c_str());
    AccessList before;
    AccessList given;
    if (attributes == INVALID_FILE_ATTRIBUTES || !before.readFrom(old) || !given.readFrom(replacement)) return false;
    if (!before.sameAs(given) && !before.writeTo(replacement)) return false;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & kKeptAttributes) != 0 ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(replacement, FileBasicInfo, &basic, sizeof basic) != 0;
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

CreatedFile createExclusive(const std::string& path, const OutputTarget& target) {
    CreatedFile created;
    recordTemporary(path);
    // Shared for deleting, so that the console handler can remove it; open
    // to changes of its access control list and attributes, which it takes
    // over from the file it replaces.
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        created.nameTaken = GetLastError() == ERROR_FILE_EXISTS;
        forgetTemporary();
        return created;
    }
    if (target.kind == OutputTarget::Kind::ReplaceFile && !takeOverAttributes(widen(target.path), handle)) {
        CloseHandle(handle);
        removeTemporary(path);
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
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        const bool moved = commitTemporary([&] {
            if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
            error = GetLastError();
            return false;
        });
        if (moved) return true;
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
        Sleep(kReplaceRetryMilliseconds);
    }
    return false;
}

void removeTemporary(const std::string& temporary) {
    forgetTemporary();
    _wremove(widen(temporary).c_str());
}

}  // namespace modbake::platform
