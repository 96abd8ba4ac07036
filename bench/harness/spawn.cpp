// Runs one command and writes its wall time, peak RSS, exit status and CPU
// time (user and system) to a file: "seconds peak_rss_kib status cpu_seconds". Linked statically and using nothing
// but system calls, so that the child's peak RSS, which starts from the
// forking process's, is not inflated by the harness (Python holds 15 MiB).
//
//   qv_bench_spawn RESULT-FILE PROGRAM [ARG...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: qv_bench_spawn RESULT-FILE PROGRAM [ARG...]\n", stderr);
        return 64;
    }
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) return 71;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 71;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) return 73;
    std::fprintf(result, "%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, code, cpu);
    return std::fclose(result) == 0 ? 0 : 74;
}
