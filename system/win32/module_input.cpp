// The module file on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "system/module_input.h"
#include "system/win32/file_identity.h"
#include "system/win32/windows_text.h"

namespace modbake::platform {
namespace {

bool isDiskFileOrPipe(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

// A folder is turned away before the open, because _wopen fails on one and the failure would then
// be reported as CantOpen rather than CantRead.
OpenedInput openInput(const std::string& path) {
    OpenedInput opened;
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        opened.failure = InputFailure::CantRead;
        return opened;
    }
    // In text mode the runtime would shorten CRLF to LF and stop at a Ctrl-Z byte, which spoils
    // binary data.
    const int descriptor = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        opened.failure = InputFailure::CantOpen;
        return opened;
    }
    // A serial port, a printer or the console would block or never end.
    if (!isDiskFileOrPipe(descriptor)) {
        _close(descriptor);
        opened.failure = InputFailure::CantRead;
        return opened;
    }
    opened.descriptor = descriptor;
    // A pipe cannot be positioned, so only a disk file is marked seekable.
    opened.seekable = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_DISK;
    return opened;
}

// May return fewer bytes than asked for; 0 is the end of the input and a negative value a failed
// read.
long long readSome(int descriptor, std::uint8_t* data, std::size_t size) {
    return _read(descriptor, data, runtimeCount(size));
}

// Skips at most to the end of the file and returns the distance moved: at position 90 of 100, a
// count of 25 moves 10. 0 means nothing was skipped, whether at the end or on failure.
std::uint64_t seekForward(int descriptor, std::uint64_t count) {
    const long long position = _telli64(descriptor);
    const long long size = _filelengthi64(descriptor);
    if (position < 0 || size < 0) return 0;
    // A position past the end counts as nothing left; the difference would otherwise wrap to a
    // huge unsigned number.
    const auto left = static_cast<std::uint64_t>(size > position ? size - position : 0);
    const std::uint64_t moved = count < left ? count : left;
    if (moved == 0 || _lseeki64(descriptor, static_cast<long long>(moved), SEEK_CUR) < 0) return 0;
    return moved;
}

void closeDescriptor(int descriptor) { _close(descriptor); }

std::optional<FileIdentity> identityOf(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle == INVALID_HANDLE_VALUE ? std::nullopt : identityOfHandle(handle);
}

// Compares identities, not names, so an output redirected onto the module is recognised under any
// path. False also when either identity is unknown.
bool writesIntoTheModule(int output, int module) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(output));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_CHAR) return false;
    const std::optional<FileIdentity> written = identityOf(output);
    const std::optional<FileIdentity> read = identityOf(module);
    if (!written || !read) return false;
    // Wine gives a handle it inherited rather than opened by name the volume
    // 0: there the file ID alone decides. A false match refuses a run that
    // could have gone on; it never loses the module.
    const bool volumeKnown = written->volume != 0 && read->volume != 0;
    // With equal file IDs, volumes 0 and 7 match, but 5 and 7 do not.
    return written->fileHigh == read->fileHigh && written->fileLow == read->fileLow &&
           (!volumeKnown || written->volume == read->volume);
}

}  // namespace modbake::platform
