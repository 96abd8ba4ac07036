/*
 * Runs work on a pthread created with a requested stack size and carries any exception back to the
 * caller through a Job.
 */
#include "support/SmallStack.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace qv::test {

namespace {

// The Job lives on the caller's stack and outlives the thread, because the caller joins before
// returning.
struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* Run(void* argument) {
    auto* job = static_cast<Job*>(argument);
    try {
        (*job->work)();
    } catch (...) {
        // An exception cannot leave a thread's start routine, so it is stored here and rethrown
        // after the join.
        job->error = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& work) {
    Job job{&work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const int sized = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    // A failed stack-size call, for example a size below the system minimum, reuses its error
    // code, so both failures reach the same throw.
    const int started = sized == 0 ? pthread_create(&thread, &attributes, &Run, &job) : sized;
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("no thread: error " + std::to_string(started));
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace qv::test
