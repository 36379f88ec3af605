// The module file on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/module_input.h"

namespace modbake::platform {

// Opens the module as a descriptor, moves through it by reading or seeking, and maps anonymous
// memory in blocks. A descriptor that openInput hands out goes to readSome and seekForward, then
// to closeDescriptor; after a failure there is none left to close. seekForward measures against
// the file's size, so it suits inputs marked seekable, the regular files.
OpenedInput openInput(const std::string& path) {
    OpenedInput opened;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        opened.failure = InputFailure::CantOpen;
        return opened;
    }
    struct stat status {};
    // A read-only open succeeds on a folder too, so folders are turned away here.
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
        // A read interrupted by a signal before any byte arrived is repeated; 0 still means the
        // end.
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::uint64_t seekForward(int descriptor, std::uint64_t count) {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0 || ::fstat(descriptor, &status) != 0) return 0;
    // lseek would accept a position past the end, so the move is clamped: at 90 of 100 bytes, a
    // count of 50 moves 10.
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(status.st_size - position, 0));
    const std::uint64_t moved = std::min(count, left);
    if (moved == 0 || ::lseek(descriptor, static_cast<off_t>(moved), SEEK_CUR) < 0) return 0;
    return moved;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

// Blocks of a huge page or more are placed on a huge-page boundary and marked
// for huge pages, so that a large module's bytes cost a page fault per 2 MB
// rather than per 4 KB, where the system has them.
std::uint8_t* allocateBlock(std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    if (size < kHugePage) {
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
    }
    const std::size_t reserved = size + kHugePage;
    void* region = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    auto* start = static_cast<std::uint8_t*>(region);
    // A region starting 1 MB past a boundary gives a head of 1 MB; the outer remainder makes an
    // aligned start give 0, not 2 MB.
    const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    std::uint8_t* block = start + head;
    if (head != 0) ::munmap(start, head);
    if (const std::size_t tail = reserved - head - size; tail != 0) ::munmap(block + size, tail);
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

// Needs the size given to allocateBlock, since no record of it is kept.
void releaseBlock(std::uint8_t* block, std::size_t size) { ::munmap(block, size); }

}  // namespace modbake::platform
