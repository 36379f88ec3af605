// The song source's file on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <optional>
#include <utility>

#include "system/interrupts.h"
#include "system/paths.h"
#include "system/song_output.h"
#include "system/temporary_name.h"
#include "system/win32/answers.h"
#include "system/win32/file_identity.h"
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

// A handle closed with its value.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder only to ask about it. With `followLink` false a
// link is opened itself: the rename replaces the link, not what it names.
Handle openToAsk(const std::wstring& path, bool followLink) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return Handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The folder part of a final path and its last name.
std::wstring folderPart(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator + 1);
}

std::wstring namePart(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::optional<FileIdentity> folderIdentityOf(const std::wstring& path) {
    const Handle folder = openToAsk(path, true);
    return folder.valid() ? identityOfHandle(folder.get()) : std::nullopt;
}

// The interrupt handler's record of the temporary song source. The handler
// runs on a thread of its own, so the record is guarded; the handler takes
// the lock and keeps it, so that the run cannot rename the file after.
SRWLOCK gRecordLock = SRWLOCK_INIT;
std::wstring gRecordedPath;

void record(const std::wstring& path) {
    AcquireSRWLockExclusive(&gRecordLock);
    gRecordedPath = path;
    ReleaseSRWLockExclusive(&gRecordLock);
}

void forget() { record({}); }

}  // namespace

SongSourceTarget::SongSourceTarget(SongSourceTarget&& other) noexcept
    : kind(other.kind),
      path(std::move(other.path)),
      folder(other.folder),
      name(std::move(other.name)),
      found(other.found),
      foundType(other.foundType),
      descriptor(other.descriptor) {}

SongSourceTarget& SongSourceTarget::operator=(SongSourceTarget&& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(path, other.path);
    std::swap(name, other.name);
    return *this;
}

SongSourceTarget::~SongSourceTarget() = default;

// Links are not followed on Windows: a song source kept as one is replaced.
SongSourceTarget resolveSongSourceTarget(const std::string& path, const LinkOwnerOf&) {
    SongSourceTarget target;
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    target.path = path;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        target.kind = SongSourceTarget::Kind::NewFile;
    } else if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        target.kind = SongSourceTarget::Kind::ReplaceFile;
    }
    return target;
}

std::optional<bool> isTheModule(const SongSourceTarget& target, const std::string& modulePath,
                                const std::optional<FileIdentity>& module) {
    if (target.kind == SongSourceTarget::Kind::NewFile) return false;
    // The link itself where the song source is one: the rename replaces it.
    const Handle there = openToAsk(widen(target.path), false);
    if (!there.valid())
        return target.kind == SongSourceTarget::Kind::Refused ? std::optional<bool>(false) : std::nullopt;
    const std::optional<FileIdentity> replaced = identityOfHandle(there.get());
    if (!module || !replaced) {
        // A share that gives no identity: the final paths, compared as the
        // file system compares names.
        const std::optional<std::wstring> own = finalPathOf(widen(modulePath));
        const std::optional<std::wstring> replacedPath = own ? finalPathOf(widen(target.path)) : std::nullopt;
        return own && replacedPath && sameName(*own, *replacedPath);
    }
    if (*replaced != *module) return false;
    if (linkCountOf(there.get()) <= 1) return true;
    // Another name of the module's file: it may go unless it is the entry
    // that the module's path reaches, its links followed.
    const std::optional<std::wstring> own = finalPathOf(widen(modulePath));
    const std::string targetFolder = directoryOf(target.path);
    const std::optional<FileIdentity> ownFolder = own ? folderIdentityOf(folderPart(*own)) : std::nullopt;
    const std::optional<FileIdentity> replacedFolder =
        folderIdentityOf(widen(targetFolder.empty() ? "." : targetFolder));
    if (!ownFolder || !replacedFolder) return std::nullopt;
    return *ownFolder == *replacedFolder && sameName(namePart(*own), widen(target.path.substr(targetFolder.size())));
}

// The walk above finds no device and no inherited descriptor.
InPlaceOutput openInPlace(const SongSourceTarget&, const std::optional<FileIdentity>&) {
    InPlaceOutput output;
    output.failure = SongSourceFailure::CantCreate;
    return output;
}

bool closeOutput(int descriptor) { return _close(descriptor) == 0; }

TemporaryFile::~TemporaryFile() { remove(); }

bool TemporaryFile::create(const SongSourceTarget& target) {
    installInterruptHandlers();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string path =
            directoryOf(target.path) + temporaryName(static_cast<std::uint64_t>(GetCurrentProcessId()), attempt);
        const Created created = createNamed(target, path);
        if (created.created) return true;
        if (!created.nameTaken) break;
    }
    return false;
}

TemporaryFile::Created TemporaryFile::createNamed(const SongSourceTarget& target, const std::string& path) {
    Created created;
    const std::wstring wide = widen(path);
    // Recorded before the file exists, so that no moment is left in which
    // it does and the handler does not know it.
    record(wide);
    // Shared for deleting, so that the console handler can remove it; open
    // to changes of its access control list and attributes, which it takes
    // over from the file it replaces.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        created.nameTaken = GetLastError() == ERROR_FILE_EXISTS;
        forget();
        return created;
    }
    exists_ = true;
    name_ = path;
    if (target.kind == SongSourceTarget::Kind::ReplaceFile && !takeOverAttributes(widen(target.path), handle)) {
        CloseHandle(handle);
        remove();
        return created;
    }
    // Text mode: the C runtime writes each "\n" as CRLF, as Windows text files have.
    descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor_ < 0) {
        CloseHandle(handle);
        remove();
        return created;
    }
    created.created = true;
    return created;
}

bool TemporaryFile::close() {
    // On the disk before it takes the earlier song source's name: otherwise
    // a crash soon after the rename may leave an empty file in its place.
    // _commit is FlushFileBuffers on the descriptor's handle.
    const bool onDisk = _commit(descriptor_) == 0;
    const bool closed = closeOutput(descriptor_);
    descriptor_ = -1;
    return onDisk && closed;
}

std::optional<SongSourceFailure> TemporaryFile::replace(const SongSourceTarget& target) {
    const std::wstring from = widen(name_);
    const std::wstring to = widen(target.path);
    for (int attempt = 0; attempt < kReplaceAttempts && exists_; ++attempt) {
        AcquireSRWLockExclusive(&gRecordLock);
        // The handler, once it has the lock, has removed the file.
        // Written through: the move is on the disk once it returns.
        const bool moved =
            !gRecordedPath.empty() &&
            MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        const DWORD error = moved ? ERROR_SUCCESS : GetLastError();
        if (moved) gRecordedPath.clear();
        ReleaseSRWLockExclusive(&gRecordLock);
        if (moved) {
            exists_ = false;
            return std::nullopt;
        }
        if (!renameMayBeRetried(error)) return SongSourceFailure::CantCreate;
        Sleep(kReplaceRetryMilliseconds);
    }
    return SongSourceFailure::CantCreate;
}

void TemporaryFile::remove() {
    if (descriptor_ >= 0) close();
    if (!exists_) return;
    forget();
    _wremove(widen(name_).c_str());
    exists_ = false;
}

void TemporaryFile::removeOnInterrupt() {
    AcquireSRWLockExclusive(&gRecordLock);
    if (!gRecordedPath.empty()) DeleteFileW(gRecordedPath.c_str());
}

}  // namespace modbake::platform
