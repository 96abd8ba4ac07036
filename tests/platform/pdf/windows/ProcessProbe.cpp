/*
 * Treats a process id as gone when no such process exists or when its handle is already signalled.
 */
#include "platform/pdf/ProcessProbe.h"

#include <windows.h>

namespace qv::test {

bool ProcessGone(std::int64_t pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A zero timeout only polls, and the handle is signalled only after the process has ended.
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace qv::test
