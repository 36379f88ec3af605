// Runs a program and prints its own peak memory and CPU time, as wait4
// gives them: "PEAK_KB CPU_SECONDS STATUS".
//   modbake_measure_run OUTPUT PROGRAM [ARGUMENTS...]
// The program's standard output goes to OUTPUT. A test runs this, rather
// than forking the program itself, since Linux keeps a process's peak memory
// across exec: a child of the large test program would report the test's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: modbake_measure_run OUTPUT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%ld %.6f %d\n", usage.ru_maxrss, cpu, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
