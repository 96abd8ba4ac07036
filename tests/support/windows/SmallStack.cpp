/*
 * Runs work on a new thread with a stack reservation of stackBytes, blocks until that thread ends,
 * and rethrows on the caller any exception the work raised.
 */
#include "support/SmallStack.h"

#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace qv::test {

namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
};

DWORD WINAPI Run(LPVOID argument) {
    auto* job = static_cast<Job*>(argument);
    try {
        (*job->work)();
    } catch (...) {
        job->error = std::current_exception();
    }
    return 0;
}

}  // namespace

void RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& work) {
    // The job lives on the caller's stack, which stays valid because the caller waits for the
    // thread to end.
    Job job{&work, nullptr};
    HANDLE thread =
        CreateThread(nullptr, stackBytes, &Run, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        throw std::runtime_error("no thread: error " + std::to_string(GetLastError()));
    }
    // The wait must finish before job.error is read, since the thread writes it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace qv::test
