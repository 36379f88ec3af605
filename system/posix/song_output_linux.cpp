// The song source's file on Linux. Every name is reached relative to an open
// folder (openat, fstatat, renameat and the like), so that a folder whose
// path is longer than PATH_MAX works as any other; it uses O_PATH and the
// ACL's extended attribute, which other POSIX systems do not have: a port
// starts here.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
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

// Links followed on one walk before it counts as a loop, as the kernel
// counts them: every link, whether it ends the walk or names a folder on it.
constexpr int kMaxLinks = 40;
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
// applied whatever the system's setting, to every link on the way: in a
// sticky folder that anyone may write, a link is followed only when it
// belongs to the user or to the folder's owner, so that nobody can plant a
// link there that sends another user's song source over a file of theirs.
bool mayFollow(int folder, const struct stat& link, const LinkOwnerOf& ownerOf) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    if (!shared) return true;
    const std::uint32_t owner = ownerOf ? ownerOf(identityOfStatus(link), link.st_uid) : link.st_uid;
    return owner == ::geteuid() || owner == status.st_uid;
}

// The text of a link opened itself (O_PATH | O_NOFOLLOW); none when it
// cannot be read or is empty.
std::optional<std::string> linkText(int link) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

// Whether a folder is this process's own descriptor folder of procfs
// (/proc/self/fd, reached by whatever name, a bind mount or /dev/fd), known
// by what it is: a procfs folder whose entry named after the descriptor we
// hold of it leads back to the folder itself. Another process's descriptor
// folder holds its own descriptors under those numbers.
bool isOwnDescriptorFolder(int folder) {
#ifdef __linux__
    struct statfs system {};
    if (::fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return false;
    struct stat itself {};
    struct stat named {};
    return ::fstat(folder, &itself) == 0 && ::fstatat(folder, std::to_string(folder).c_str(), &named, 0) == 0 &&
           itself.st_dev == named.st_dev && itself.st_ino == named.st_ino;
#else
    (void)folder;
    return false;
#endif
}

// The descriptor an entry of the descriptor folder names: digits alone, as
// procfs writes them.
std::optional<int> descriptorNamed(const std::string& name) {
    if (name.empty() || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    int number = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number < 0) return std::nullopt;
    return number;
}

// Whether a descriptor was open when the program started. The system closes
// every descriptor marked close-on-exec when it starts a program, and every
// descriptor this program opens is so marked (the standard ones that were
// closed are opened so too): the ones left unmarked are the inherited ones.
bool openAtStart(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

// The parts of a path still to walk, the next one last.
class PathParts {
public:
    // Adds a path's parts before those left. One that ends in a separator
    // ends in its folder, which is no entry of its own: "." stands for it.
    void prepend(const std::string& path) {
        std::vector<std::string> parts;
        for (std::size_t at = 0; at < path.size();) {
            const std::size_t end = std::min(path.find('/', at), path.size());
            if (end > at) parts.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        if (path.ends_with('/')) parts.emplace_back(".");
        left_.insert(left_.end(), parts.rbegin(), parts.rend());
    }
    [[nodiscard]] bool empty() const { return left_.empty(); }
    std::string next() {
        std::string part = std::move(left_.back());
        left_.pop_back();
        return part;
    }
    [[nodiscard]] const std::string& peek() const { return left_.back(); }

private:
    std::vector<std::string> left_;
};

Descriptor openFolder(int base, const char* name) {
    return Descriptor(::openat(base, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The last entry that following `path` reaches, as the kernel follows it,
// when it holds the file `module`; none otherwise. A link through
// /proc/self/fd names a file by the text the kernel keeps for it: that entry
// counts only if it still holds the same file.
std::optional<EntryIdentity> entryHolding(const std::string& path, const FileIdentity& module) {
    std::optional<Entry> current = entryOf(AT_FDCWD, path);
    for (int hop = 0; current && hop <= kMaxLinks; ++hop) {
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

// Whether what was written to a descriptor is on the disk. A file system
// that has no such thing as a sync for it (EINVAL) has nothing to sync.
bool synced(int descriptor) { return ::fsync(descriptor) == 0 || errno == EINVAL; }

}  // namespace

SongSourceTarget::SongSourceTarget(SongSourceTarget&& other) noexcept
    : kind(other.kind),
      path(std::move(other.path)),
      folder(std::exchange(other.folder, -1)),
      name(std::move(other.name)),
      found(other.found),
      foundType(other.foundType),
      descriptor(other.descriptor) {}

SongSourceTarget& SongSourceTarget::operator=(SongSourceTarget&& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(path, other.path);
    std::swap(folder, other.folder);
    std::swap(name, other.name);
    std::swap(found, other.found);
    std::swap(foundType, other.foundType);
    std::swap(descriptor, other.descriptor);
    return *this;
}

SongSourceTarget::~SongSourceTarget() {
    if (folder >= 0) ::close(folder);
}

SongSourceTarget resolveSongSourceTarget(const std::string& path, const LinkOwnerOf& ownerOf) {
    SongSourceTarget target;
    const auto becomes = [&](SongSourceTarget::Kind kind, Descriptor& folder, std::string name) {
        target.kind = kind;
        target.folder = folder.release();
        target.name = std::move(name);
        return std::move(target);
    };
    // One name at a time, each opened as itself, so that every link on the
    // way is seen, checked and followed here rather than by the system: a
    // link is followed the way opening the name for writing would follow
    // it, and the song source is written where it points, also when nothing
    // is there yet.
    PathParts parts;
    parts.prepend(path);
    Descriptor folder = openFolder(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    int links = 0;
    while (folder.valid() && !parts.empty()) {
        const std::string name = parts.next();
        const bool last = parts.empty();
        // A path that ends in a folder names no entry to write.
        if (name == "." || name == "..") {
            if (last) return target;
            if (name == "..") folder = openFolder(folder.get(), "..");
            continue;
        }
        Descriptor entry(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!entry.valid() || ::fstat(entry.get(), &status) != 0) {
            if (errno != ENOENT || !last) return target;
            return becomes(SongSourceTarget::Kind::NewFile, folder, name);
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks || !mayFollow(folder.get(), status, ownerOf)) return target;
            const std::optional<std::string> text = linkText(entry.get());
            if (!text) return target;
            parts.prepend(*text);
            if (text->starts_with('/')) folder = openFolder(AT_FDCWD, "/");
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (last) return target;
            folder = std::move(entry);
            // This process's own descriptors: the file behind one is reached
            // through the descriptor as it was inherited, with its offset and
            // flags, never by opening its link, which makes a new one.
            const std::optional<int> inherited =
                isOwnDescriptorFolder(folder.get()) ? descriptorNamed(parts.peek()) : std::nullopt;
            if (!inherited) continue;
            parts.next();
            if (!openAtStart(*inherited)) {
                target.kind = SongSourceTarget::Kind::Inherited;
                return target;  // descriptor -1: none that may be written
            }
            if (parts.empty()) {
                target.kind = SongSourceTarget::Kind::Inherited;
                target.descriptor = *inherited;
                return target;
            }
            folder = openFolder(*inherited, ".");
            continue;
        }
        if (!last) return target;
        if (!S_ISREG(status.st_mode)) {
            target.found = identityOfStatus(status);
            target.foundType = status.st_mode & S_IFMT;
            return becomes(SongSourceTarget::Kind::InPlace, folder, name);
        }
        // An earlier song source that the user may not write is left alone,
        // though still compared with the module.
        const bool writable = ::faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS) == 0;
        return becomes(writable ? SongSourceTarget::Kind::ReplaceFile : SongSourceTarget::Kind::Refused, folder, name);
    }
    return target;  // a loop, or a folder that cannot be reached
}

std::optional<bool> isTheModule(const SongSourceTarget& target, const std::string& modulePath,
                                const std::optional<FileIdentity>& module) {
    if (!module) return std::nullopt;
    // A new entry holds nothing yet, and an entry that holds another file
    // cannot be the module's.
    if (target.folder < 0 || target.kind == SongSourceTarget::Kind::NewFile) return false;
    struct stat there {};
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

InPlaceOutput openInPlace(const SongSourceTarget& target, const std::optional<FileIdentity>& module) {
    InPlaceOutput output;
    // Where it cannot be told whether this is the module, nothing is risked.
    if (!module) {
        output.failure = SongSourceFailure::CantCreate;
        return output;
    }
    struct stat opened {};
    if (target.kind == SongSourceTarget::Kind::Inherited) {
        const int flags = target.descriptor < 0 ? -1 : ::fcntl(target.descriptor, F_GETFL);
        if (flags >= 0 && ::fstat(target.descriptor, &opened) == 0 && identityOfStatus(opened) == *module) {
            output.failure = SongSourceFailure::IsTheModule;
        } else if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
            output.failure = SongSourceFailure::CantWrite;
        } else {
            output.descriptor = target.descriptor;
        }
        return output;
    }
    // The module itself is refused before a FIFO's open waits for a reader.
    if (target.found == *module) {
        output.failure = SongSourceFailure::IsTheModule;
        return output;
    }
    // Opened once, by its entry and not through a link, creating and
    // truncating nothing: whatever took the entry's place since the walk is
    // told from the descriptor, and a file put there is never emptied.
    Descriptor written(::openat(target.folder, target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!written.valid()) {
        output.failure = errno == ELOOP ? SongSourceFailure::CantCreate : SongSourceFailure::CantWrite;
        return output;
    }
    if (::fstat(written.get(), &opened) != 0 || (opened.st_mode & S_IFMT) != target.foundType) {
        output.failure = SongSourceFailure::CantCreate;
    } else if (identityOfStatus(opened) == *module) {
        output.failure = SongSourceFailure::IsTheModule;
    } else {
        output.descriptor = written.release();
        output.owned = true;
    }
    return output;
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
    // On the disk before it takes the earlier song source's name: otherwise
    // a crash soon after the rename may leave an empty file in its place.
    const bool onDisk = synced(descriptor_);
    const bool closed = closeOutput(descriptor_);
    descriptor_ = -1;
    return onDisk && closed;
}

std::optional<SongSourceFailure> TemporaryFile::replace(const SongSourceTarget& target) {
    if (!exists_) return SongSourceFailure::CantCreate;
    // The folder is opened to be synced before the rename, so that one that
    // cannot be is known while the earlier song source is still there. A
    // folder the user may not read is synced with its whole file system,
    // through the file itself.
    Descriptor folder(::openat(target.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool throughFileSystem = !folder.valid();
    if (throughFileSystem) folder = Descriptor(::openat(folder_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || ::renameat(folder_, name_.c_str(), target.folder, target.name.c_str()) != 0)
        return SongSourceFailure::CantCreate;
    forget();
    exists_ = false;
    ::close(std::exchange(folder_, -1));
    // The rename itself on the disk.
    const bool onDisk = throughFileSystem ? ::syncfs(folder.get()) == 0 : synced(folder.get());
    return onDisk ? std::nullopt : std::optional(SongSourceFailure::CantWrite);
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
