#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qv::test {

void RunWithDeadline(std::chrono::seconds limit, const std::function<void()>& work) {
    // The thread owns what it uses: it outlives this call when it overruns.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    std::thread thread([done, work] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    if (result.wait_for(limit) == std::future_status::ready) {
        // Joined, so that the thread's own data (GoogleTest's traces among
        // them) is gone before the leak check at exit.
        thread.join();
        result.get();
        return;
    }
    thread.detach();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "A test";
    std::fprintf(stderr, "%s: FAILED, still running after its deadline of %lld s\n", name.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::fflush(stdout);
    // The work cannot be stopped; the program ends without waiting for it.
    std::_Exit(1);
}

}  // namespace qv::test
