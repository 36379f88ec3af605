// A named pipe's server for the Windows command tests: serves a file's bytes
// through \\.\pipe\NAME, in small pieces, to the command it runs, and ends
// with that command's status. Usage: pipe_server FILE NAME COMMAND...
// (COMMAND as one line for CreateProcess).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Small, so that the reader meets many short reads.
constexpr DWORD kPieceSize = 777;
constexpr DWORD kPipeBufferSize = 4096;
constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 3;

std::vector<char> readWhole(const wchar_t* path) {
    std::vector<char> bytes;
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr) return bytes;
    char buffer[kPipeBufferSize];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return kUsageStatus;
    const std::vector<char> bytes = readWhole(argv[1]);
    const std::wstring pipeName = std::wstring(L"\\\\.\\pipe\\") + argv[2];
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         kPipeBufferSize, kPipeBufferSize, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return kFailureStatus;
    std::wstring command;
    for (int k = 3; k < argc; ++k) command += (k > 3 ? L" " : L"") + std::wstring(argv[k]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0)
        return kFailureStatus;
    if (ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED) {
        for (std::size_t at = 0; at < bytes.size();) {
            DWORD written = 0;
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(kPieceSize, bytes.size() - at));
            if (WriteFile(pipe, bytes.data() + at, piece, &written, nullptr) == 0) break;
            at += written;
        }
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
    }
    CloseHandle(pipe);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kFailureStatus;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
