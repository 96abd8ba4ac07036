#pragma once

#include <chrono>
#include <functional>

namespace qv::test {

// Runs work on a thread of its own and waits for it at most `limit`: a test
// whose work would hang (a bound that regressed into a parse in the square
// of the page) then fails at once with a clear line and ends the test
// program, instead of waiting for the test runner's time limit, or for ever
// when run bare. An exception of the work is thrown again here.
void RunWithDeadline(std::chrono::seconds limit, const std::function<void()>& work);

}  // namespace qv::test
