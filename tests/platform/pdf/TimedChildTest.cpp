#include "platform/pdf/TimedChild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using Outcome = TimedChild::Outcome;

// Whether pid is gone for good: neither running nor a zombie left to reap.
bool Reaped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

[[noreturn]] void Hang() {
    for (;;) ::pause();
}

TEST(TimedChildTest, OutcomeOfTheWorkAndNoChildLeftBehind) {
    test::TempDir dir;
    const auto marker = dir / "ran";
    struct Case {
        const char* name;
        std::function<bool()> work;
        std::chrono::milliseconds limit;
        Outcome expected;
        bool marks;  // whether the work's side effect must be seen
    };
    // Generous limits where the child must end by itself: only the hanging
    // child is meant to reach its limit.
    const Case cases[] = {
        {"finishes",
         [&] {
             std::ofstream(marker) << "x";
             return true;
         },
         60s, Outcome::Succeeded, true},
        {"returns false", [] { return false; }, 60s, Outcome::Failed, false},
        {"throws", []() -> bool { throw std::runtime_error("no"); }, 60s, Outcome::Failed, false},
        {"exits with an error", []() -> bool { ::_exit(7); }, 60s, Outcome::Failed, false},
        {"crashes", []() -> bool { std::abort(); }, 60s, Outcome::Crashed, false},
        {"hangs", []() -> bool { Hang(); }, 200ms, Outcome::TimedOut, false},
        {"hangs after its side effect",
         [&]() -> bool {
             std::ofstream(marker) << "x";
             Hang();
         },
         200ms, Outcome::TimedOut, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(marker);
        TimedChild child(c.work);
        ASSERT_GT(child.Pid(), 0);
        EXPECT_EQ(child.Wait(c.limit), c.expected);
        EXPECT_TRUE(Reaped(child.Pid()));
        EXPECT_EQ(std::filesystem::exists(marker), c.marks);
        EXPECT_EQ(child.Wait(0ms), c.expected);  // asked again: the same answer
    }
}

TEST(TimedChildTest, AChildNotWaitedForIsKilledWithItsObject) {
    pid_t pid = -1;
    {
        TimedChild child([]() -> bool { Hang(); });
        pid = child.Pid();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(Reaped(pid));
}

TEST(TimedChildTest, TheChildLeavesWithoutFlushingTheParentsBuffers) {
    test::TempDir dir;
    auto path = dir / "out.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("parent", file);  // still in the buffer when the child starts
    TimedChild child([] { return true; });
    EXPECT_EQ(child.Wait(60s), Outcome::Succeeded);
    std::fclose(file);
    EXPECT_EQ(test::ReadFileBytes(path), "parent");
}

}  // namespace
}  // namespace qv::platform
