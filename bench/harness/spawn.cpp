// Runs one command and writes its wall time, peak RSS, exit status and CPU
// time (user and system) to a file: "seconds peak_rss_kib status cpu_seconds". Linked statically
// and using nothing but system calls, so that the child's peak RSS, which starts from the forking
// process's, is not inflated by the harness (Python holds 15 MiB).
//
//   qv_bench_spawn [--time-limit SECONDS] [--memory-limit BYTES] RESULT-FILE PROGRAM [ARG...]
//
// With a time limit, a child still running when it passes is killed with its
// process group and the status reads "timeout". A memory limit caps the
// child's address space (RLIMIT_AS), so that a runaway allocation fails in
// the child instead of taking the machine's memory.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    double timeLimit = 0;
    unsigned long long memoryLimit = 0;
    int first = 1;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        if (std::strcmp(argv[first], "--time-limit") == 0) {
            timeLimit = std::strtod(argv[first + 1], nullptr);
        } else if (std::strcmp(argv[first], "--memory-limit") == 0) {
            memoryLimit = std::strtoull(argv[first + 1], nullptr, 10);
        } else {
            break;
        }
        first += 2;
    }
    if (argc - first < 2) {
        std::fputs(
            "usage: qv_bench_spawn [--time-limit SECONDS] [--memory-limit BYTES] RESULT-FILE "
            "PROGRAM [ARG...]\n",
            stderr);
        return 64;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) return 71;
    if (pid == 0) {
        if (timeLimit > 0) setpgid(0, 0);  // so that a time-out ends the child's children too
        if (memoryLimit > 0) {
            const rlimit limit{memoryLimit, memoryLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(71);
        }
        execvp(argv[first + 1], argv + first + 1);
        std::perror(argv[first + 1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool timedOut = false;
    if (timeLimit > 0) {
        // Polled: a child that ends early is noticed within 5 ms.
        for (;;) {
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) break;
            if (done < 0) return 71;
            if (!timedOut && Since(start) > timeLimit) {
                timedOut = true;
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
            }
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    } else if (wait4(pid, &status, 0, &usage) != pid) {
        return 71;
    }
    const double seconds = Since(start);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    FILE* result = std::fopen(argv[first], "w");
    if (result == nullptr) return 73;
    if (timedOut) {
        std::fprintf(result, "%.6f %ld timeout %.6f\n", seconds, usage.ru_maxrss, cpu);
    } else {
        std::fprintf(result, "%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, code, cpu);
    }
    return std::fclose(result) == 0 ? 0 : 74;
}
