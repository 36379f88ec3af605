// The song source's file on Linux. Every name is reached relative to an open
// folder (openat, fstatat, renameat and the like), so that a folder whose
// path is longer than PATH_MAX works as any other; it uses O_PATH and the
// ACL's extended attribute, which other POSIX systems do not have: a port
// starts here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "system/interrupts.h"
#include "system/paths.h"
#include "system/song_output.h"
#include "system/temporary_name.h"

namespace modbake::platform {
namespace {

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;
// The permissions carried over to a new song source; never set-user-ID,
// set-group-ID or sticky, which an ordinary new file does not get either.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
// Mode 0666 under the umask: the permissions an ordinary new file gets.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
#ifdef __linux__
// The access ACL, as the C library's extended attributes carry it: libacl
// is not needed, so the program still links statically.
constexpr const char* kAccessAcl = "system.posix_acl_access";
#endif

// A descriptor closed with its value.
class Descriptor {
public:
    explicit Descriptor(int number = -1) : number_(number) {}
    ~Descriptor() {
        if (number_ >= 0) ::close(number_);
    }
    Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return number_; }
    [[nodiscard]] bool valid() const { return number_ >= 0; }
    int release() { return std::exchange(number_, -1); }

private:
    int number_;
};

// A directory entry: the folder that holds it, open, and its name there.
struct Entry {
    Descriptor folder;
    std::string name;
};

// The entry `path` names, relative to the folder `base` (or, for an
// absolute path, to none). None when its folder cannot be opened, or the
// path ends in a separator and so names no entry of its own.
std::optional<Entry> entryOf(int base, const std::string& path) {
    const std::string folder = directoryOf(path);
    Entry entry{Descriptor(::openat(base, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                path.substr(folder.size())};
    if (!entry.folder.valid() || entry.name.empty()) return std::nullopt;
    return entry;
}

// The entry a link points to: its text read relative to the link's folder.
std::optional<Entry> linkTarget(const Entry& link) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(link.folder.get(), link.name.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
    return entryOf(link.folder.get(), std::string(text, static_cast<std::size_t>(length)));
}

FileIdentity identityOfStatus(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), 0, static_cast<std::uint64_t>(status.st_ino)};
}

// A folder and a name in it, compared as the folder compares names: byte for byte.
struct EntryIdentity {
    FileIdentity folder;
    std::string name;
    bool operator==(const EntryIdentity&) const = default;
};

std::optional<EntryIdentity> identityOfEntry(int folder, const std::string& name) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) return std::nullopt;
    return EntryIdentity{identityOfStatus(status), name};
}

// The kernel's rule for links in shared folders (fs.protected_symlinks),
// applied whatever the system's setting: in a sticky folder that anyone may
// write, a link is followed only when it belongs to the user or to the
// folder's owner, so that nobody can plant a link there that sends another
// user's song source over a file of theirs.
bool mayFollow(const Entry& link, const struct stat& status) {
    struct stat folder {};
    if (::fstat(link.folder.get(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || status.st_uid == ::geteuid() || status.st_uid == folder.st_uid;
}

// What a link that the system follows ends in, when it is neither a file nor
// a folder: /dev/stdout on a pipe ends in a pipe, which no path names.
bool endsInDeviceOrFifo(const Entry& link) {
    const Descriptor followed(::openat(link.folder.get(), link.name.c_str(), O_PATH | O_CLOEXEC));
    struct stat status {};
    return followed.valid() && ::fstat(followed.get(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

// The last entry that following `path` reaches, as the kernel follows it,
// when it holds the file `module`; none otherwise. A link through
// /proc/self/fd names a file by the text the kernel keeps for it: that entry
// counts only if it still holds the same file.
std::optional<EntryIdentity> entryHolding(const std::string& path, const FileIdentity& module) {
    std::optional<Entry> current = entryOf(AT_FDCWD, path);
    for (int hop = 0; current && hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::fstatat(current->folder.get(), current->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode))
            return identityOfStatus(status) == module ? identityOfEntry(current->folder.get(), current->name)
                                                      : std::nullopt;
        current = linkTarget(*current);
    }
    return std::nullopt;
}

#ifdef __linux__
bool isMissingAcl(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// Removes the access ACL that a new file inherits from its folder's default
// ACL, so that the permissions set next are the whole of its access.
bool removeAccessAcl(int descriptor) { return ::fremovexattr(descriptor, kAccessAcl) == 0 || isMissingAcl(errno); }

// True when the old file's access ACL, if it has one beyond its mode, is now
// the new file's too.
bool copyAccessAcl(int from, int to) {
    const ssize_t size = ::fgetxattr(from, kAccessAcl, nullptr, 0);
    if (size < 0) return isMissingAcl(errno);
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(from, kAccessAcl, acl.data(), acl.size());
    return got >= 0 && ::fsetxattr(to, kAccessAcl, acl.data(), static_cast<std::size_t>(got), 0) == 0;
}
#else
bool removeAccessAcl(int) { return true; }
bool copyAccessAcl(int, int) { return true; }
#endif

// The old song source, open to read its attributes: for reading where the
// user may, else for writing, which the user may (the target was refused
// otherwise); neither changes it.
Descriptor openOld(const SongSourceTarget& target) {
    for (const int access : {O_RDONLY, O_WRONLY}) {
        Descriptor old(
            ::openat(target.folder, target.name.c_str(), access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (old.valid()) return old;
    }
    return Descriptor();
}

// The new song source takes over the old one's owner, group, permissions and
// access ACL, as `sed -i` does. Only root may give a file away: a refused
// change of owner is ignored, and the group is kept where the user belongs
// to it. The ACL the new file inherited from its folder goes first, so that
// it opens nothing the old file kept closed. Where the group cannot be kept,
// the new file has no group permissions and no copy of the old ACL, so that
// nobody may do more with it than with the old one.
bool takeOverAttributes(const SongSourceTarget& target, int descriptor) {
    const Descriptor old = openOld(target);
    struct stat before {};
    if (!old.valid() || ::fstat(old.get(), &before) != 0) return false;
    if (::fchown(descriptor, before.st_uid, before.st_gid) != 0)
        (void)::fchown(descriptor, static_cast<uid_t>(-1), before.st_gid);
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return false;
    const bool groupKept = now.st_gid == before.st_gid;
    const mode_t permissions = before.st_mode & kPermissionBits & (groupKept ? ~mode_t{0} : ~mode_t{S_IRWXG});
    if (!removeAccessAcl(descriptor) || ::fchmod(descriptor, permissions) != 0) return false;
    return !groupKept || copyAccessAcl(old.get(), descriptor);
}

// The interrupt handlers' record of the temporary song source: complete
// whenever gRecorded is set, since it is set after the rest is written and
// cleared before it changes. The handlers run on the thread they interrupt,
// so order alone keeps it true.
volatile std::sig_atomic_t gRecorded = 0;
int gRecordedFolder = -1;
char gRecordedName[NAME_MAX + 1];

bool record(int folder, const std::string& name) {
    if (name.size() >= sizeof gRecordedName) return false;
    gRecorded = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gRecordedFolder = folder;
    std::memcpy(gRecordedName, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gRecorded = 1;
    return true;
}

void forget() {
    gRecorded = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

SongSourceTarget::SongSourceTarget(SongSourceTarget&& other) noexcept
    : kind(other.kind),
      path(std::move(other.path)),
      folder(std::exchange(other.folder, -1)),
      name(std::move(other.name)) {}

SongSourceTarget& SongSourceTarget::operator=(SongSourceTarget&& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(path, other.path);
    std::swap(folder, other.folder);
    std::swap(name, other.name);
    return *this;
}

SongSourceTarget::~SongSourceTarget() {
    if (folder >= 0) ::close(folder);
}

SongSourceTarget resolveSongSourceTarget(const std::string& path) {
    SongSourceTarget target;
    const auto becomes = [&](SongSourceTarget::Kind kind, Entry& entry) {
        target.kind = kind;
        target.folder = entry.folder.release();
        target.name = std::move(entry.name);
        return std::move(target);
    };
    std::optional<Entry> current = entryOf(AT_FDCWD, path);
    // A link is followed the way opening it for writing would follow it: the
    // song source is written where it points, also when nothing is there yet.
    for (int hop = 0; current && hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::fstatat(current->folder.get(), current->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return target;
            return becomes(SongSourceTarget::Kind::NewFile, *current);
        }
        if (S_ISLNK(status.st_mode)) {
            if (!mayFollow(*current, status)) return target;
            if (endsInDeviceOrFifo(*current)) {
                target.kind = SongSourceTarget::Kind::InPlace;
                target.path = path;
                return target;
            }
            current = linkTarget(*current);
            continue;
        }
        if (S_ISDIR(status.st_mode)) return target;
        if (!S_ISREG(status.st_mode)) {
            target.kind = SongSourceTarget::Kind::InPlace;
            target.path = path;
            return target;
        }
        // An earlier song source that the user may not write is left alone,
        // though still compared with the module.
        const bool writable = ::faccessat(current->folder.get(), current->name.c_str(), W_OK, AT_EACCESS) == 0;
        return becomes(writable ? SongSourceTarget::Kind::ReplaceFile : SongSourceTarget::Kind::Refused, *current);
    }
    return target;  // a loop, or a folder that cannot be reached
}

std::optional<bool> isTheModule(const SongSourceTarget& target, const std::string& modulePath,
                                const std::optional<FileIdentity>& module) {
    if (!module) return std::nullopt;
    struct stat there {};
    if (target.kind == SongSourceTarget::Kind::InPlace) {
        // The device or FIFO that opening the name reaches.
        if (::stat(target.path.c_str(), &there) != 0) return std::nullopt;
        return identityOfStatus(there) == *module;
    }
    // A new entry holds nothing yet, and an entry that holds another file
    // cannot be the module's.
    if (target.folder < 0 || target.kind == SongSourceTarget::Kind::NewFile) return false;
    if (::fstatat(target.folder, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (identityOfStatus(there) != *module) return false;
    // The module's file: the rename would take its only name, or the one its
    // path reaches; another name of it may go.
    if (there.st_nlink <= 1) return true;
    const std::optional<EntryIdentity> replaced = identityOfEntry(target.folder, target.name);
    const std::optional<EntryIdentity> own = entryHolding(modulePath, *module);
    if (!replaced || !own) return std::nullopt;
    return *replaced == *own;
}

int openInPlace(const SongSourceTarget& target) {
    return ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kNewFileMode);
}

bool closeOutput(int descriptor) { return ::close(descriptor) == 0; }

TemporaryFile::~TemporaryFile() { remove(); }

bool TemporaryFile::create(const SongSourceTarget& target) {
    installInterruptHandlers();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const Created created = createNamed(target, temporaryName(static_cast<std::uint64_t>(::getpid()), attempt));
        if (created.created) return true;
        if (!created.nameTaken) break;
    }
    return false;
}

TemporaryFile::Created TemporaryFile::createNamed(const SongSourceTarget& target, const std::string& name) {
    Created created;
    Descriptor folder(::fcntl(target.folder, F_DUPFD_CLOEXEC, 0));
    // Recorded before the file exists, so that no moment is left in which
    // it does and the handlers do not know it.
    if (!folder.valid() || !record(folder.get(), name)) return created;
    const int descriptor =
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (descriptor < 0) {
        created.nameTaken = errno == EEXIST;
        forget();
        return created;
    }
    descriptor_ = descriptor;
    exists_ = true;
    folder_ = folder.release();
    name_ = name;
    if (target.kind == SongSourceTarget::Kind::ReplaceFile && !takeOverAttributes(target, descriptor_)) {
        remove();
        return created;
    }
    created.created = true;
    return created;
}

bool TemporaryFile::close() {
    const bool closed = closeOutput(descriptor_);
    descriptor_ = -1;
    return closed;
}

bool TemporaryFile::replace(const SongSourceTarget& target) {
    if (!exists_ || ::renameat(folder_, name_.c_str(), target.folder, target.name.c_str()) != 0) return false;
    forget();
    exists_ = false;
    ::close(std::exchange(folder_, -1));
    return true;
}

void TemporaryFile::remove() {
    if (descriptor_ >= 0) close();
    if (exists_) {
        forget();
        ::unlinkat(folder_, name_.c_str(), 0);
        exists_ = false;
    }
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

void TemporaryFile::removeOnInterrupt() {
    if (gRecorded) ::unlinkat(gRecordedFolder, gRecordedName, 0);
}

}  // namespace modbake::platform
