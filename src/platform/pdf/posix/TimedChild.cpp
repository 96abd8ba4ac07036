#include "platform/pdf/TimedChild.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace qv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Child exit codes.
constexpr int kWorkSucceeded = 0;
constexpr int kWorkFailed = 1;

// Polling keeps this free of signal handlers and masks, which belong to the
// program; a repair is rare, so a few milliseconds of latency cost nothing.
constexpr auto kFirstPoll = std::chrono::milliseconds(1);
constexpr auto kLongestPoll = std::chrono::milliseconds(20);

// waitpid, retried when a signal interrupts it.
pid_t WaitFor(pid_t pid, int& status, int options) noexcept {
    pid_t r;
    do {
        r = ::waitpid(pid, &status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

TimedChild::Outcome OutcomeOf(int status) noexcept {
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == kWorkSucceeded ? TimedChild::Outcome::Succeeded
                                                     : TimedChild::Outcome::Failed;
    return TimedChild::Outcome::Crashed;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space the child has when forked (its parent's), in bytes.
std::uint64_t AddressSpaceInUse() noexcept {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

void LimitMemory(std::uint64_t extra) noexcept {
    if (extra == 0 || kAddressSanitizer) return;
    const std::uint64_t inUse = AddressSpaceInUse();
    if (inUse == 0) return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(inUse + extra);
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

TimedChild::TimedChild(const ChildTask& task, const std::vector<std::string>& arguments,
                       std::uint64_t memoryLimit) noexcept {
    pid_ = ::fork();
    if (pid_ != 0) return;  // parent, or fork failed (-1)
    LimitMemory(memoryLimit);
    ::_exit(task.Run(arguments) ? kWorkSucceeded : kWorkFailed);
}

TimedChild::~TimedChild() {
    KillAndReap();
}

TimedChild::Outcome TimedChild::Wait(std::chrono::milliseconds limit) noexcept {
    if (pid_ <= 0 || reaped_) return outcome_;
    const auto pid = static_cast<pid_t>(pid_);
    const auto deadline = Clock::now() + limit;
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPoll);
    for (;;) {
        int status = 0;
        pid_t r = WaitFor(pid, status, WNOHANG);
        if (r == pid) {
            reaped_ = true;
            outcome_ = OutcomeOf(status);
            return outcome_;
        }
        if (r < 0) {  // not our child to wait for (SIGCHLD ignored): nothing known
            reaped_ = true;
            return outcome_;
        }
        auto now = Clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::duration_cast<Clock::duration>(kLongestPoll));
    }
    KillAndReap();
    outcome_ = Outcome::TimedOut;
    return outcome_;
}

void TimedChild::KillAndReap() noexcept {
    if (pid_ <= 0 || reaped_) return;
    const auto pid = static_cast<pid_t>(pid_);
    ::kill(pid, SIGKILL);
    int status = 0;
    WaitFor(pid, status, 0);
    reaped_ = true;
}

// A forked child runs its task straight away and never reaches an entry.
void TimedChild::RunTaskIfChild() noexcept {}

}  // namespace qv::platform
