#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/ChildTask.h"

namespace qv::platform {

// Runs a task in a child process, so that work which may never end (a
// library looping on hostile input) can be stopped from outside and a crash
// in it ends only the child. The child never outlives the object: the
// destructor kills a child still running and waits for it to be gone.
class TimedChild {
  public:
    enum class Outcome {
        Succeeded,   // the task returned true
        Failed,      // the task returned false or threw
        Crashed,     // the child ended by a signal or an unhandled exception
        TimedOut,    // killed when the limit passed
        NotStarted,  // the child could not be started, or not waited for
    };

    // Starts the child. On POSIX it is a fork that runs the task and leaves
    // with _exit: no exit handlers, no flush of stdio buffers it shares with
    // the parent; other threads of the parent do not exist in it, so the
    // task must not take locks they may hold (no logging). On Windows it is
    // a new start of this program, without a window, which the program's
    // entry hands to RunTaskIfChild.
    //
    // A memoryLimit other than 0 bounds the memory the child may take on
    // top of what it starts with, in bytes: past it, allocations fail and
    // the task fails. (Not under AddressSanitizer, whose allocator reserves
    // the address space of its small blocks up front: such a limit would
    // stop large blocks only, not a parser's many small ones.)
    TimedChild(const ChildTask& task, const std::vector<std::string>& arguments,
               std::uint64_t memoryLimit = 0) noexcept;
    ~TimedChild();
    TimedChild(const TimedChild&) = delete;
    TimedChild& operator=(const TimedChild&) = delete;

    // Waits up to limit for the child to end; kills it when the limit
    // passes. Either way the child is gone when this returns (its files
    // closed). Once only: later calls give the first outcome.
    Outcome Wait(std::chrono::milliseconds limit) noexcept;

    // The child's process id, or -1 when it was not started.
    std::int64_t ProcessId() const noexcept { return pid_; }

    // Every program entry calls this before anything else. In a process
    // started by a TimedChild it runs the task named on the command line and
    // ends the process with the task's outcome; anywhere else it returns at
    // once.
    static void RunTaskIfChild() noexcept;

  private:
    void KillAndReap() noexcept;

    std::int64_t pid_ = -1;
    [[maybe_unused]] void* process_ = nullptr;  // Windows: the child's process handle
    [[maybe_unused]] void* job_ = nullptr;      // Windows: the job whose end kills the child
    bool reaped_ = false;
    Outcome outcome_ = Outcome::NotStarted;
};

}  // namespace qv::platform
