/*
 * Runs work on a new pthread with an explicit stack size and joins it. Any exception the work left
 * in task.error is rethrown in the caller.
 */
#include "platform/pdf/KnownStackThread.h"

#include <pthread.h>

#include <system_error>

namespace qv::platform {

void KnownStackThread::Run(std::size_t stackBytes, const std::function<void()>& work) {
    Task task{&work, nullptr};
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes))
        throw std::system_error(error, std::generic_category(), "thread attributes");
    // If setting the stack size fails, pthread_create is skipped, but the attributes are still
    // destroyed before the throw.
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (error == 0)
        error = pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                RunTask(*static_cast<Task*>(argument));
                return nullptr;
            },
            &task);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot start a thread");
    // task lives in this frame, so the thread must be joined before it goes out of scope.
    pthread_join(thread, nullptr);
    if (task.error) std::rethrow_exception(task.error);
}

}  // namespace qv::platform
