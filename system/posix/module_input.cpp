// The module file on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/module_input.h"

namespace modbake::platform {

OpenedInput openInput(const std::string& path) {
    OpenedInput opened;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        opened.failure = InputFailure::CantOpen;
        return opened;
    }
    struct stat status {};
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
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::uint64_t seekForward(int descriptor, std::uint64_t count) {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0 || ::fstat(descriptor, &status) != 0) return 0;
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(status.st_size - position, 0));
    const std::uint64_t moved = std::min(count, left);
    if (moved == 0 || ::lseek(descriptor, static_cast<off_t>(moved), SEEK_CUR) < 0) return 0;
    return moved;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

}  // namespace modbake::platform
