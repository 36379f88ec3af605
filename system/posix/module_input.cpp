// The module file on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/module_input.h"

namespace modbake::platform {

OpenedInput openInput(const std::string& path) {
    OpenedInput opened;
    // O_NOCTTY keeps a terminal named as the module from becoming the controlling terminal of the
    // process.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        opened.failure = InputFailure::CantOpen;
        return opened;
    }
    struct stat status {};
    // Opening a folder read-only succeeds on POSIX, so it has to be turned away here, with the
    // descriptor closed first.
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        opened.failure = InputFailure::CantRead;
        return opened;
    }
    opened.descriptor = descriptor;
    opened.seekable = S_ISREG(status.st_mode);
    return opened;
}

long long readSome(int descriptor, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, data, size);
        if (got >= 0) return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // No time limit, and the result goes unchecked: the next read meets the data, the end
            // or the error itself.
            pollfd ready{descriptor, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (errno != EINTR) return got;
    }
}

std::uint64_t seekForward(int descriptor, std::uint64_t count) {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0 || ::fstat(descriptor, &status) != 0) return 0;
    // The position can lie past the reported size, and a negative difference would turn into a
    // huge unsigned count, hence the floor of 0. With size 1000, position 900 and count 300, left
    // is 100 and so the move is 100.
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(status.st_size - position, 0));
    const std::uint64_t moved = std::min(count, left);
    if (moved == 0 || ::lseek(descriptor, static_cast<off_t>(moved), SEEK_CUR) < 0) return 0;
    return moved;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), 0, static_cast<std::uint64_t>(status.st_ino)};
}

bool writesIntoTheModule(int output, int module) {
    struct stat written {};
    struct stat read {};
    if (::fstat(output, &written) != 0 || ::fstat(module, &read) != 0) return false;
    // Inode numbers are unique only within one file system, so the device must match too.
    return written.st_dev == read.st_dev && written.st_ino == read.st_ino && !S_ISCHR(read.st_mode);
}

}  // namespace modbake::platform
