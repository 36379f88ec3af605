// The file system, descriptors and signals on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#include "app/platform.h"

namespace modbake::platform {
namespace {

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// The temporary song source, as the handlers see it: the path is complete
// whenever the flag is set, since the flag is set after the path is written
// and cleared before it changes.
char gTempPath[PATH_MAX];
volatile std::sig_atomic_t gTempPathReady = 0;

// Every signal whose default action ends the process, but SIGPIPE and
// SIGXFSZ, which are ignored so that a write that fails reports it; and the
// real-time signals, below.
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

#ifdef SIGRTMIN
void addRealTimeSignals(sigset_t& set) {
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
}
#else
void addRealTimeSignals(sigset_t&) {}
#endif

sigset_t terminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kTerminatingSignals) sigaddset(&set, number);
    addRealTimeSignals(set);
    return set;
}

// Removes the temporary song source, then ends the run as the signal would
// have: installed with SA_RESETHAND, the signal raised again takes its default
// action once this returns.
extern "C" void onTerminatingSignal(int number) {
    if (gTempPathReady) ::unlink(gTempPath);
    ::raise(number);
}

// Blocks the terminating signals for the life of the value.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t set = terminatingSignals();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

void forgetTemporary() {
    gTempPathReady = 0;
    gTempPath[0] = '\0';
}

}  // namespace

void openStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the one that is closed.
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor && opened >= 0) ::close(opened);
    }
}

void installInterruptHandlers() {
    // A reader that goes away (`modbake tune.xm | head`) must not end the run
    // halfway: the messages are lost, the song source is still written. An
    // over-limit write fails like any other, and is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    const sigset_t set = terminatingSignals();
    // A signal ignored at start (nohup, a shell's background job) stays
    // ignored: its old action is put back, and while the signals are blocked
    // none can meet the handler in between.
    const SignalsBlocked blocked;
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&set, number) != 1) continue;
        struct sigaction previous {};
        if (::sigaction(number, &action, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) ::sigaction(number, &previous, nullptr);
    }
}

int openInput(const std::string& path, InputKind& kind, bool& seekable) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        kind = InputKind::CantOpen;
        return kNoDescriptor;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        kind = InputKind::CantRead;
        return kNoDescriptor;
    }
    kind = InputKind::Readable;
    seekable = S_ISREG(status.st_mode);
    return descriptor;
}

long long readSome(int descriptor, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, data, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool seekForward(int descriptor, std::uint64_t count) {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0 || ::fstat(descriptor, &status) != 0) return false;
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(status.st_size - position, 0));
    if (count > left) {
        ::lseek(descriptor, 0, SEEK_END);
        return false;
    }
    return ::lseek(descriptor, static_cast<off_t>(count), SEEK_CUR) >= 0;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

OutputTarget resolveOutputTarget(const std::string& path) {
    OutputTarget target;
    std::string current = path;
    // A link is followed the way opening it for writing would follow it: the
    // song source is written where it points, also when nothing is there yet.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) return target;
            target.kind = OutputTarget::Kind::NewFile;
            target.path = current;
            return target;
        }
        if (S_ISLNK(status.st_mode)) {
            char link[PATH_MAX];
            const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
            if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) return target;
            const std::string pointsTo(link, static_cast<std::size_t>(length));
            current = pointsTo.starts_with('/') ? pointsTo : directoryOf(current).append(pointsTo);
            continue;
        }
        if (S_ISDIR(status.st_mode)) return target;
        target.path = current;
        if (!S_ISREG(status.st_mode)) {
            target.kind = OutputTarget::Kind::InPlace;
            return target;
        }
        // An earlier song source that the user may not write is left alone.
        if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) return target;
        target.kind = OutputTarget::Kind::ReplaceFile;
        target.permissions = status.st_mode & 0777;
        return target;
    }
    return target;  // a loop
}

int createExclusive(const std::string& path, const OutputTarget& target, bool& exists) {
    exists = false;
    if (path.size() >= sizeof gTempPath) return kNoDescriptor;
    // The file and its name for the handlers come into being together: a
    // signal in between would leave the file behind.
    const SignalsBlocked blocked;
    // Mode 0666 under the umask: the permissions an ordinary new file gets.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        exists = errno == EEXIST;
        return kNoDescriptor;
    }
    std::copy_n(path.c_str(), path.size() + 1, gTempPath);
    gTempPathReady = 1;
    if (target.kind == OutputTarget::Kind::ReplaceFile) ::fchmod(descriptor, target.permissions);
    return descriptor;
}

int openInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

long long writeSome(int descriptor, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written >= 0 || errno != EINTR) return written;
    }
}

bool closeOutput(int descriptor) { return ::close(descriptor) == 0; }

bool replaceTarget(const std::string& temporary, const std::string& target) {
    const SignalsBlocked blocked;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return false;
    forgetTemporary();
    return true;
}

void removeTemporary(const std::string& temporary) {
    const SignalsBlocked blocked;
    forgetTemporary();
    ::unlink(temporary.c_str());
}

bool isSeparator(char c) { return c == '/'; }

}  // namespace modbake::platform
