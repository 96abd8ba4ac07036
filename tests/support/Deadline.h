#pragma once

#include <chrono>
#include <functional>

namespace qv::test {

// Runs work on a thread of its own and waits at most limit for it. Work that
// runs past the limit cannot be stopped and still uses the test's objects,
// so the test program then ends at once with a line naming the test: a
// regression that hangs fails fast instead of waiting for CTest's limit.
// What work throws is thrown here.
void RunWithDeadline(std::chrono::seconds limit, std::function<void()> work);

}  // namespace qv::test
