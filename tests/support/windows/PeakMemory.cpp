/*
 * Reports the process's peak working set in bytes, as recorded by Windows, or 0 when the query
 * fails.
 */
#include "support/PeakMemory.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace qv::test {

std::uint64_t PeakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace qv::test
