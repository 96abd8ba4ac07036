#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace qv::platform {

// Runs a piece of work in a forked child process, so that work which may
// never end (a library looping on hostile input) can be stopped from outside.
// The child never outlives the object: the destructor kills and reaps a
// child still running.
class TimedChild {
  public:
    enum class Outcome {
        Succeeded,   // the work returned true
        Failed,      // the work returned false or threw
        Crashed,     // the child ended by a signal
        TimedOut,    // killed when the limit passed
        NotStarted,  // fork failed, or the child could not be reaped
    };

    // Forks and runs work in the child only, which then leaves with _exit:
    // no exit handlers, no flush of stdio buffers it shares with the parent.
    // Other threads of the parent do not exist in the child, so work must
    // not take locks they may hold (no logging).
    explicit TimedChild(const std::function<bool()>& work) noexcept;
    ~TimedChild();
    TimedChild(const TimedChild&) = delete;
    TimedChild& operator=(const TimedChild&) = delete;

    // Waits up to limit for the child to end; kills it (SIGKILL) when the
    // limit passes. The child is reaped either way. Once only: later calls
    // give the first outcome.
    Outcome Wait(std::chrono::milliseconds limit) noexcept;

    // The child's process id, or -1 when fork failed.
    pid_t Pid() const noexcept { return pid_; }

  private:
    void KillAndReap() noexcept;

    pid_t pid_ = -1;
    bool reaped_ = false;
    Outcome outcome_ = Outcome::NotStarted;
};

}  // namespace qv::platform
