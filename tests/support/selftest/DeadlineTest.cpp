#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Work that outlives its deadline ends the test program at once, with a line
// that names the test and the deadline: the work here would take far longer.
TEST(RunWithDeadline, EndsTheProgramWhenTheWorkOutlivesIt) {
    EXPECT_EXIT(RunWithDeadline(1s, [] { std::this_thread::sleep_for(20s); }),
                ::testing::ExitedWithCode(1),
                "RunWithDeadline\\.EndsTheProgramWhenTheWorkOutlivesIt: FAILED, still running "
                "after its deadline of 1 s");
}

// Work that ends in time has run once when the call returns, and what it
// throws comes back to the caller.
TEST(RunWithDeadline, ReturnsWhenTheWorkEndsInTime) {
    int runs = 0;
    RunWithDeadline(60s, [&] {
        std::this_thread::sleep_for(10ms);
        ++runs;
    });
    EXPECT_EQ(runs, 1);
    try {
        RunWithDeadline(60s, [] { throw std::runtime_error("from the work"); });
        ADD_FAILURE() << "the work's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "from the work");
    }
}

}  // namespace
}  // namespace qv::test
