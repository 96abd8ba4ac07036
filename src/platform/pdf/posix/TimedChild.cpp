#include "platform/pdf/TimedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

TimedChild::TimedChild(const ChildTask& task, const std::vector<std::string>& arguments) noexcept {
    pid_ = ::fork();
    if (pid_ != 0) return;  // parent, or fork failed (-1)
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
