// The song source's file on Linux: it finds the file a name leads to with
// O_PATH and reads names back through /proc/self/fd, which other POSIX
// systems do not have; a port starts here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "system/interrupts.h"
#include "system/paths.h"
#include "system/song_output.h"

namespace modbake::platform {
namespace {

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;
// The permissions carried over to a new song source; never set-user-ID and
// the like, which an ordinary new file does not get either.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
#ifdef __linux__
// The access ACL, as the C library's extended attributes carry it: libacl
// is not needed, so the program still links statically.
constexpr const char* kAccessAcl = "system.posix_acl_access";
#endif

// A descriptor closed with its value.
class Descriptor {
public:
    explicit Descriptor(int number) : number_(number) {}
    ~Descriptor() {
        if (number_ >= 0) ::close(number_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return number_; }
    [[nodiscard]] bool valid() const { return number_ >= 0; }

private:
    int number_;
};

std::string nameOf(const std::string& path) { return path.substr(directoryOf(path).size()); }

std::string folderOf(const std::string& path) {
    const std::string folder = directoryOf(path);
    return folder.empty() ? "." : folder;
}

// The path the system gives an open descriptor, with every link in it
// followed; none for what has no path (a pipe) or where /proc is missing.
std::optional<std::string> realPathOf(int descriptor) {
    char name[PATH_MAX];
    char link[sizeof "/proc/self/fd/" + std::numeric_limits<int>::digits10 + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, name, sizeof name);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof name || name[0] != '/') return std::nullopt;
    return std::string(name, static_cast<std::size_t>(length));
}

// The kernel's rule for links in shared folders (fs.protected_symlinks),
// applied whatever the system's setting: in a sticky folder that anyone may
// write, a link is followed only when it belongs to the user or to the
// folder's owner, so that nobody can plant a link there that sends another
// user's song source over a file of theirs.
bool mayFollow(const std::string& linkPath, const struct stat& link) {
    struct stat folder {};
    if (::stat(folderOf(linkPath).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// What a link that the system follows ends in, when it is neither a file nor
// a folder: /dev/stdout on a pipe ends in a pipe, which no path names.
bool endsInDeviceOrFifo(const std::string& link) {
    const Descriptor followed(::open(link.c_str(), O_PATH | O_CLOEXEC));
    struct stat status {};
    return followed.valid() && ::fstat(followed.get(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

// The path of `path`'s folder as the system gives it, links followed, then
// its own last name: the name a rename over it replaces. The folder's real
// path rather than the file's, which another run may rename over at any time.
std::string realEntryPath(const std::string& path) {
    const Descriptor folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<std::string> real = folder.valid() ? realPathOf(folder.get()) : std::nullopt;
    if (!real) return path;
    return (real->ends_with('/') ? *real : *real + '/') + nameOf(path);
}

std::optional<std::string> linkText(int link) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", text, sizeof text);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

#ifdef __linux__
// True when the old file's access ACL, if it has one beyond its mode, is now
// the new file's too.
bool copyAccessAcl(const std::string& from, int to) {
    const ssize_t size = ::getxattr(from.c_str(), kAccessAcl, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t got = ::getxattr(from.c_str(), kAccessAcl, acl.data(), acl.size());
    return got >= 0 && ::fsetxattr(to, kAccessAcl, acl.data(), static_cast<std::size_t>(got), 0) == 0;
}
#else
bool copyAccessAcl(const std::string&, int) { return true; }
#endif

// The new song source takes over the old one's owner, group, permissions and
// access ACL, in that order, as `sed -i` does. Only root may give a file
// away: a refused change of owner is ignored, and the group is kept where the
// user belongs to it. Where it cannot be kept, the new file has no group
// permissions and no copy of the ACL, so that nobody may do more with it than
// with the old one.
bool takeOverAttributes(const std::string& old, int descriptor) {
    struct stat before {};
    if (::stat(old.c_str(), &before) != 0) return false;
    if (::fchown(descriptor, before.st_uid, before.st_gid) != 0)
        (void)::fchown(descriptor, static_cast<uid_t>(-1), before.st_gid);
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return false;
    const bool groupKept = now.st_gid == before.st_gid;
    const mode_t permissions = before.st_mode & kPermissionBits & (groupKept ? ~mode_t{0} : ~mode_t{S_IRWXG});
    if (::fchmod(descriptor, permissions) != 0) return false;
    return !groupKept || copyAccessAcl(old, descriptor);
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> folderIdOf(const std::string& path) {
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0) return std::nullopt;
    return FolderId{folder.st_dev, folder.st_ino};
}

// The module's own name with its links followed, by the system where it can.
std::optional<std::string> resolvedModulePath(const std::string& path) {
    const Descriptor module(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!module.valid()) return std::nullopt;
    if (std::optional<std::string> real = realPathOf(module.get())) return real;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return std::nullopt;
    return std::string(real);
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string& path) {
    OutputTarget target;
    std::string current = path;
    // A link is followed the way opening it for writing would follow it: the
    // song source is written where it points, also when nothing is there yet.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        const Descriptor entry(::open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!entry.valid()) {
            if (errno != ENOENT) return target;
            target.kind = OutputTarget::Kind::NewFile;
            target.path = current;
            return target;
        }
        if (::fstat(entry.get(), &status) != 0) return target;
        if (S_ISLNK(status.st_mode)) {
            if (!mayFollow(current, status)) return target;
            if (endsInDeviceOrFifo(current)) {
                target.kind = OutputTarget::Kind::InPlace;
                target.path = path;
                return target;
            }
            const std::optional<std::string> pointsTo = linkText(entry.get());
            if (!pointsTo) return target;
            current = pointsTo->starts_with('/') ? *pointsTo : directoryOf(current).append(*pointsTo);
            continue;
        }
        if (S_ISDIR(status.st_mode)) return target;
        if (!S_ISREG(status.st_mode)) {
            target.kind = OutputTarget::Kind::InPlace;
            target.path = path;
            return target;
        }
        target.path = realEntryPath(current);
        // An earlier song source that the user may not write is left alone.
        if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return target;
        target.kind = OutputTarget::Kind::ReplaceFile;
        return target;
    }
    return target;  // a loop
}

bool isTheModule(const OutputTarget& target, const std::string& modulePath) {
    const std::optional<std::string> module = resolvedModulePath(modulePath);
    // The two names differ in nearly every run; only where they are the same
    // do the folders need looking at.
    if (!module || nameOf(*module) != nameOf(target.path)) return false;
    const std::optional<FolderId> moduleFolder = folderIdOf(*module);
    return moduleFolder && moduleFolder == folderIdOf(target.path);
}

std::uint64_t processId() { return static_cast<std::uint64_t>(::getpid()); }

CreatedFile createExclusive(const std::string& path, const OutputTarget& target) {
    CreatedFile created;
    if (!recordTemporary(path)) return created;
    // Mode 0666 under the umask: the permissions an ordinary new file gets.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        created.nameTaken = errno == EEXIST;
        forgetTemporary();
        return created;
    }
    if (target.kind == OutputTarget::Kind::ReplaceFile && !takeOverAttributes(target.path, descriptor)) {
        ::close(descriptor);
        removeTemporary(path);
        return created;
    }
    created.descriptor = descriptor;
    return created;
}

int openInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

bool closeOutput(int descriptor) { return ::close(descriptor) == 0; }

bool replaceTarget(const std::string& temporary, const OutputTarget& target) {
    return commitTemporary([&] { return std::rename(temporary.c_str(), target.path.c_str()) == 0; });
}

void removeTemporary(const std::string& temporary) {
    forgetTemporary();
    ::unlink(temporary.c_str());
}

}  // namespace modbake::platform
