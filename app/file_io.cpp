#include "app/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modbake {
namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;
constexpr std::size_t kReadChunk = 1 << 16;
constexpr int kTempNameAttempts = 100;

#ifdef _WIN32
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}
std::FILE* openForReading(const std::string& path) { return _wfopen(widen(path).c_str(), L"rb"); }
bool seekEnd(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
bool seekStart(std::FILE* file) { return _fseeki64(file, 0, SEEK_SET) == 0; }
long long tellPosition(std::FILE* file) { return _ftelli64(file); }
bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
// Text mode: the C runtime writes each "\n" as CRLF, as Windows text files have.
int createExclusive(const std::string& path) {
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
long long writeSome(int descriptor, const char* data, std::size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(descriptor, data, chunk);
}
bool closeDescriptor(int descriptor) { return _close(descriptor) == 0; }
bool replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
void removeFile(const std::string& path) { _wremove(widen(path).c_str()); }
bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
std::string followLink(const std::string& path) { return path; }
#else
bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
// Mode 0666 under the umask: the permissions an ordinary new file gets.
int createExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long writeSome(int descriptor, const char* data, std::size_t size) {
    return static_cast<long long>(::write(descriptor, data, size));
}
bool closeDescriptor(int descriptor) { return ::close(descriptor) == 0; }
bool replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
void removeFile(const std::string& path) { ::unlink(path.c_str()); }
bool isSeparator(char c) { return c == '/'; }
// A song source kept as a symbolic link (into a program's source tree, say)
// is updated where the link points, and the link stays.
std::string followLink(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;  // a dangling link is replaced
    std::string target = resolved;
    std::free(resolved);
    return target;
}
#endif

// The directory part of a path, with its trailing separator; empty for a bare name.
std::string directoryOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

// Keeps the bytes read as the loaded file, without copying them.
void keepBytes(std::vector<std::uint8_t> bytes, LoadedFile& loaded) {
    const auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    loaded.size = owner->size();
    loaded.bytes = std::shared_ptr<const std::uint8_t>(owner, owner->data());
}

#ifdef _WIN32
// Reads to the end of a file whose size is not known in advance (a pipe).
bool readToEnd(std::FILE* file, LoadedFile& loaded) {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    for (;;) {
        bytes.resize(count + kReadChunk);
        const std::size_t got = std::fread(bytes.data() + count, 1, kReadChunk, file);
        count += got;
        if (got < kReadChunk) break;
    }
    if (std::ferror(file)) return false;
    bytes.resize(count);
    keepBytes(std::move(bytes), loaded);
    return true;
}

bool readWhole(std::FILE* file, LoadedFile& loaded) {
    const bool seekable = seekEnd(file);
    const long long size = seekable ? tellPosition(file) : -1;
    if (!seekable || size < 0 || !seekStart(file)) {
        std::clearerr(file);
        return readToEnd(file, loaded);
    }
    std::unique_ptr<std::uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;  // more than the memory can hold
    }
    const std::size_t got = std::fread(buffer.get(), 1, static_cast<std::size_t>(size), file);
    if (got != static_cast<std::size_t>(size) || std::ferror(file)) return false;
    loaded.bytes = std::shared_ptr<const std::uint8_t>(buffer.release(), std::default_delete<std::uint8_t[]>());
    loaded.size = static_cast<std::size_t>(size);
    return true;
}

#endif

#ifndef _WIN32
// The message for a mapped input that fails, and the temporary song source to
// remove then, kept where a signal handler can reach them.
char gBusErrorMessage[4200];
std::size_t gBusErrorMessageSize = 0;
char gTempPath[4096];

// A mapped input that another program cuts short while it is read raises
// SIGBUS. End the run as for any unreadable input, and leave no temporary file.
extern "C" void onBusError(int) {
    if (gTempPath[0] != '\0') ::unlink(gTempPath);
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, gBusErrorMessage, gBusErrorMessageSize);
    ::_exit(255);
}

// Interrupted (Ctrl-C, a closed terminal, kill): remove the temporary song
// source, then end as the signal would have ended the run.
extern "C" void onInterrupt(int signal) {
    if (gTempPath[0] != '\0') ::unlink(gTempPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void prepareBusErrorMessage(const std::string& path) {
    const std::string message = "Error: Can't read file " + path + "\n";
    gBusErrorMessageSize = std::min(message.size(), sizeof gBusErrorMessage);
    std::copy_n(message.data(), gBusErrorMessageSize, gBusErrorMessage);
    std::signal(SIGBUS, onBusError);
}

// Reads what a descriptor that cannot be mapped holds (a pipe, an empty file).
bool readDescriptor(int descriptor, LoadedFile& loaded) {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    for (;;) {
        bytes.resize(count + kReadChunk);
        const ssize_t got = ::read(descriptor, bytes.data() + count, kReadChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    bytes.resize(count);
    keepBytes(std::move(bytes), loaded);
    return true;
}

// Maps a regular file, since reading it would cost a copy and the memory for
// it; reads anything else that is not a directory. Pages are mapped as the
// conversion first reads them, a few at a time: mapping them all at once up
// front cost more, when the file's cache is in small pages.
bool loadDescriptor(int descriptor, const std::string& path, LoadedFile& loaded) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) return false;
    if (!S_ISREG(status.st_mode) || status.st_size == 0) return readDescriptor(descriptor, loaded);
    const auto size = static_cast<std::size_t>(status.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (address == MAP_FAILED) return readDescriptor(descriptor, loaded);
    loaded.bytes = std::shared_ptr<const std::uint8_t>(
        static_cast<const std::uint8_t*>(address),
        [size](const std::uint8_t* bytes) { ::munmap(const_cast<std::uint8_t*>(bytes), size); });
    loaded.size = size;
    prepareBusErrorMessage(path);
    return true;
}
#endif

// Tells the signal handlers which temporary song source to remove; an empty
// path for none. A path too long for their buffer is not removed on a signal.
void publishTempPath(const std::string& path) {
#ifndef _WIN32
    if (path.size() >= sizeof gTempPath) {
        gTempPath[0] = '\0';
        return;
    }
    std::copy_n(path.c_str(), path.size() + 1, gTempPath);
#else
    (void)path;
#endif
}

}  // namespace

LoadedFile loadFile(const std::string& path) {
    LoadedFile loaded;
#ifdef _WIN32
    if (isDirectory(path)) {
        loaded.status = LoadStatus::CantRead;
        return loaded;
    }
    std::FILE* file = openForReading(path);
    if (file == nullptr) return loaded;
    const bool whole = readWhole(file, loaded);
    std::fclose(file);
#else
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return loaded;
    const bool whole = loadDescriptor(descriptor, path, loaded);
    ::close(descriptor);
#endif
    loaded.status = whole ? LoadStatus::Loaded : LoadStatus::CantRead;
    if (!whole) {
        loaded.bytes.reset();
        loaded.size = 0;
    }
    return loaded;
}

void protectTemporaryFiles() {
#ifndef _WIN32
    // A reader that goes away (`modbake tune.xm | head`) must not end the run
    // halfway: the messages are lost, the song source is still written.
    std::signal(SIGPIPE, SIG_IGN);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) std::signal(number, onInterrupt);
#endif
}

DescriptorBuffer::DescriptorBuffer(int descriptor)
    : descriptor_(descriptor), buffer_(std::make_unique_for_overwrite<char[]>(kOutputBufferSize)) {
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
}

bool DescriptorBuffer::drain() {
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && !failed_) {
        const long long written = writeSome(descriptor_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
    return !failed_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

SongSourceFile::~SongSourceFile() { discard(); }

bool SongSourceFile::create(const std::string& targetPath) {
    targetPath_ = followLink(targetPath);
    if (isDirectory(targetPath_)) return false;
    const std::string directory = directoryOf(targetPath_);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".modbake-%016llx.tmp", static_cast<unsigned long long>(random()));
        const std::string candidate = directory + name;
        descriptor_ = createExclusive(candidate);
        if (descriptor_ >= 0) {
            setTempPath(candidate);
            break;
        }
        if (errno != EEXIST) break;
    }
    if (descriptor_ < 0) return false;
    buffer_ = std::make_unique<DescriptorBuffer>(descriptor_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

CommitStatus SongSourceFile::commit() {
    stream_->flush();
    const bool written = !buffer_->failed() && stream_->good();
    const bool closed = closeDescriptor(descriptor_);
    descriptor_ = -1;
    if (!written || !closed) {
        discard();
        return CommitStatus::CantWrite;
    }
    if (!replaceFile(tempPath_, targetPath_)) {
        discard();
        return CommitStatus::CantCreate;
    }
    setTempPath({});
    return CommitStatus::Committed;
}

void SongSourceFile::discard() {
    if (descriptor_ >= 0) {
        closeDescriptor(descriptor_);
        descriptor_ = -1;
    }
    if (!tempPath_.empty()) removeFile(tempPath_);
    setTempPath({});
}

void SongSourceFile::setTempPath(std::string path) {
    tempPath_ = std::move(path);
    publishTempPath(tempPath_);
}

}  // namespace modbake
