// Descriptors on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "system/descriptors.h"

namespace modbake::platform {

ClosedDescriptors openStandardDescriptors() {
    ClosedDescriptors closed;
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == STDOUT_FILENO) closed.output = true;
        if (descriptor == STDERR_FILENO) closed.error = true;
        // The lowest free number is the one that is closed. Close-on-exec,
        // as every descriptor the program opens is: that tells it from one
        // the program was started with.
        const int opened = ::open("/dev/null", (descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (opened != descriptor && opened >= 0) ::close(opened);
    }
    return closed;
}

bool writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // A parent (Node.js, some CI runners) may leave a pipe non-blocking:
        // wait until its reader makes room, as git's xwrite does.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{descriptor, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace modbake::platform
