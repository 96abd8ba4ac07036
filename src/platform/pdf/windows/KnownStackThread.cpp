#include "platform/pdf/KnownStackThread.h"

#include <windows.h>

#include <system_error>

namespace qv::platform {

void KnownStackThread::Run(std::size_t stackBytes, const std::function<void()>& work) {
    Task task{&work, nullptr};
    // The size is reserved address space; pages are committed as the stack
    // grows into them.
    HANDLE thread = ::CreateThread(
        nullptr, stackBytes,
        [](LPVOID argument) -> DWORD {
            RunTask(*static_cast<Task*>(argument));
            return 0;
        },
        &task, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "cannot start a thread");
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    if (task.error) std::rethrow_exception(task.error);
}

}  // namespace qv::platform
