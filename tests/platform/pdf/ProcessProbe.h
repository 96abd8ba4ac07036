#pragma once

#include <cstdint>

namespace qv::test {

// Whether the process with this id is gone for good: on POSIX neither running
// nor a zombie left to reap (it must be a child of this process); on Windows
// no longer running.
bool ProcessGone(std::int64_t pid);

}  // namespace qv::test
