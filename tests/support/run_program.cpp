/*
 * Starts child processes, captures what they print and offers the file helpers the tests need
 * around them. runModbake and runShell build a list of words from the environment variables and
 * pass it to runProgram, which forks, reads both pipes to their ends and only then collects the
 * exit status. For a Windows build the captured text is brought back to plain line ends before a
 * test sees it.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace modbake::fixture {
namespace {

// A variable that is set but empty counts as unset, so an empty MODBAKE_RUNNER means no runner.
std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Reads whichever pipe has something, so a child that fills one of them while the other is silent
// is never left blocked on a write. Standard output must be entry 0, since the index picks the
// string to append to.
void drainPipes(int outPipe, int errPipe, RunResult& result) {
    std::array<pollfd, 2> fds = {pollfd{outPipe, POLLIN, 0}, pollfd{errPipe, POLLIN, 0}};
    int open = 2;
    std::array<char, 65536> buffer{};
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) break;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            // Any event counts, not just POLLIN: a pipe closed with nothing left in it reports
            // only a hang-up, and the read must still happen to get the 0 that ends it.
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t got = read(fds[k].fd, buffer.data(), buffer.size());
            if (got <= 0) {
                close(fds[k].fd);
                // poll skips negative descriptors, so the entry can stay in its place while the
                // other pipe is still read.
                fds[k].fd = -1;
                --open;
                continue;
            }
            (k == 0 ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
}

}  // namespace

bool testingWindowsBuild() { return environment("MODBAKE_EXE", MODBAKE_BINARY).ends_with(".exe"); }

RunResult runModbake(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
    std::vector<std::string> command;
    const std::string runner = environment("MODBAKE_RUNNER", "");
    // The runner is one word here, so it cannot carry arguments of its own; in runShell the shell
    // splits the unquoted $MODBAKE into words.
    if (!runner.empty()) command.push_back(runner);
    command.push_back(environment("MODBAKE_EXE", MODBAKE_BINARY));
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult result = runProgram(command, directory);
    // Wine passes on the console's line ends; compare the program's own text.
    if (testingWindowsBuild()) {
        std::erase(result.out, '\r');
        // Wine's own diagnostics are not the program's.
        result.err.clear();
    }
    return result;
}

std::string modbakeProgram() { return environment("MODBAKE_EXE", MODBAKE_BINARY); }

std::string modbakeCommand() {
    const std::string runner = environment("MODBAKE_RUNNER", "");
    return (runner.empty() ? "" : runner + " ") + environment("MODBAKE_EXE", MODBAKE_BINARY);
}

RunResult runShell(const std::string& script, const std::filesystem::path& directory,
                   const std::vector<std::string>& environment) {
    // env applies its assignments from left to right, so a MODBAKE in `environment` replaces this
    // one.
    std::vector<std::string> command = {"env", "MODBAKE=" + modbakeCommand()};
    command.insert(command.end(), environment.begin(), environment.end());
    // A run that never ends fails its case instead of the whole suite.
    command.insert(command.end(), {"timeout", "120", "sh", "-c", script});
    // When the time limit strikes, timeout exits with 124, which becomes the status of the result.
    RunResult result = runProgram(command, directory);
    if (testingWindowsBuild()) std::erase(result.out, '\r');
    return result;
}

bool onPath(const std::string& program) {
    const std::string path = environment("PATH", "/usr/bin:/bin");
    std::size_t start = 0;
    // With "/usr/bin:/bin", 13 characters long, the first part ends at the colon at 8 and the
    // second runs from 9 to 13; start then becomes 14 and the loop ends. The min turns "no more
    // colons" into the end of the text.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (access((path.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

RunResult runProgram(const std::vector<std::string>& words, const std::filesystem::path& directory) {
    // execvp wants pointers to writable text, hence the copy. argv points into these strings, so
    // `command` must not change from here on, and `words` must hold at least the program's name.
    std::vector<std::string> command = words;
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // 126 and 127 follow the shell's codes for a command that cannot be run and one that is
        // not found. _exit leaves without flushing the output buffers inherited from the parent,
        // which would otherwise print twice.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end, the pipe still has a writer and reading it would never
    // reach the end.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    // Has to precede waitpid: a child that prints more than a pipe holds would block on its write
    // and never exit.
    drainPipes(outPipe[0], errPipe[0], result);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by signal 9 gives 137, as in a shell.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "modbake-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so `pattern` holds the directory's path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing. The owner's rights are added
    // back first, so a directory that a test made read-only can still be emptied.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> corpusModules() {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path corpus = MODBAKE_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus))
        if (entry.path().extension() == ".xm") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A wrong line end comes back as a message in place of the source, so the caller's comparison
// fails and shows the reason. For "a\r\nb\n" the first line passes as "a\n", then the LF after "b"
// has no CR before it and the message is returned.
std::string readSongSource(const std::filesystem::path& path) {
    const std::string text = readFile(path);
    if (!testingWindowsBuild()) return text;
    std::string plain;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) return "bare LF in " + path.string();
        if (text[k] != '\r') plain += text[k];
    }
    return plain;
}

std::vector<std::string> listDirectory(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace modbake::fixture
