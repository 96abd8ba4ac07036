#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace qv::platform {

// Runs work on a thread of its own whose stack has a size the program
// chooses, whatever the system gives its main thread (8 MiB on Linux,
// 1 or 2 MiB on Windows), and waits for it.
class KnownStackThread {
  public:
    // Rethrows what work throws; throws std::system_error when no thread
    // can be started.
    static void Run(std::size_t stackBytes, const std::function<void()>& work);

  private:
    struct Task {
        const std::function<void()>* work;
        std::exception_ptr error;
    };
    static void RunTask(Task& task) noexcept {
        try {
            (*task.work)();
        } catch (...) {
            task.error = std::current_exception();
        }
    }
};

}  // namespace qv::platform
