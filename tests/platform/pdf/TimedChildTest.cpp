#include "platform/pdf/TimedChild.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/PathText.h"
#include "platform/pdf/PdfTestTools.h"
#include "platform/pdf/ProcessProbe.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = TimedChild::Outcome;
using Arguments = std::vector<std::string>;

// Long enough for any child that ends by itself to start and end, on a busy
// machine and under wine; only hanging children are meant to reach a limit.
constexpr auto kNoLimit = 120s;

[[noreturn]] void Hang() {
    for (;;) std::this_thread::sleep_for(1h);
}

// A child on Windows is a new start of the test program, which finds its task
// by name: the tasks are registered objects. The first argument of the tasks
// that leave a mark is the file to mark.
const ChildTask kMarks("test-marks", [](const Arguments& arguments) {
    std::ofstream(base::PathText::From(arguments.at(0))) << "x";
    return true;
});
const ChildTask kReturnsFalse("test-returns-false", [](const Arguments&) { return false; });
const ChildTask kThrows("test-throws",
                        [](const Arguments&) -> bool { throw std::runtime_error("no"); });
const ChildTask kExits("test-exits", [](const Arguments&) -> bool { std::_Exit(7); });
const ChildTask kAborts("test-aborts", [](const Arguments&) -> bool { std::abort(); });
const ChildTask kFaults("test-faults", [](const Arguments&) -> bool { __builtin_trap(); });
const ChildTask kHangs("test-hangs", [](const Arguments&) -> bool { Hang(); });
// Keeps the marked file open while it hangs: on Windows nobody may delete it
// until the child is gone.
const ChildTask kHangsHoldingAFile("test-hangs-holding-a-file",
                                   [](const Arguments& arguments) -> bool {
                                       std::ofstream file(base::PathText::From(arguments.at(0)));
                                       file << "x" << std::flush;
                                       Hang();
                                   });
// Writes its other arguments to the file, one a line.
const ChildTask kEchoes("test-echoes", [](const Arguments& arguments) {
    std::ofstream out(base::PathText::From(arguments.at(0)), std::ios::binary);
    for (std::size_t i = 1; i < arguments.size(); ++i) out << arguments[i] << '\n';
    return static_cast<bool>(out);
});
// Allocates 256 MiB and touches every page of it.
const ChildTask kAllocates("test-allocates", [](const Arguments&) {
    std::vector<char> block(std::size_t{256} << 20);
    for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = 1;
    return block[4096] == 1;
});

// Allocates 256 MiB in blocks of 256 bytes, as a parser's objects come, and
// touches each.
const ChildTask kAllocatesSmall("test-allocates-small", [](const Arguments&) {
    std::vector<std::unique_ptr<char[]>> blocks(std::size_t{1} << 20);
    for (auto& block : blocks) {
        block = std::make_unique<char[]>(256);
        block[0] = 1;
    }
    return blocks.back()[0] == 1;
});

// Waits until the child has left its mark, so that a short limit afterwards
// cuts off the hang and not the child's start.
void AwaitMark(const fs::path& marker) {
    const auto giveUp = std::chrono::steady_clock::now() + kNoLimit;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
}

TEST(TimedChildTest, OutcomeOfTheTaskAndNoChildLeftBehind) {
    test::TempDir dir;
    const auto marker = dir / "ran";
    struct Case {
        const char* name;
        const ChildTask& task;
        std::chrono::milliseconds limit;
        Outcome expected;
        bool marks;  // whether the task's side effect must be seen
    };
    const Case cases[] = {
        {"finishes", kMarks, kNoLimit, Outcome::Succeeded, true},
        {"returns false", kReturnsFalse, kNoLimit, Outcome::Failed, false},
        {"throws", kThrows, kNoLimit, Outcome::Failed, false},
        {"exits with an error", kExits, kNoLimit, Outcome::Failed, false},
        {"aborts", kAborts, kNoLimit, Outcome::Crashed, false},
        {"faults", kFaults, kNoLimit, Outcome::Crashed, false},
        {"hangs", kHangs, 200ms, Outcome::TimedOut, false},
        {"hangs holding its file open", kHangsHoldingAFile, 200ms, Outcome::TimedOut, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker);
        TimedChild child(c.task, {base::PathText::Of(marker)});
        ASSERT_GT(child.ProcessId(), 0);
        if (c.marks && c.expected == Outcome::TimedOut) AwaitMark(marker);
        EXPECT_EQ(child.Wait(c.limit), c.expected);
        EXPECT_TRUE(test::ProcessGone(child.ProcessId()));
        EXPECT_EQ(fs::exists(marker), c.marks);
        // What the child wrote can go at once: Windows keeps a file locked
        // while a process holds it open.
        std::error_code ec;
        fs::remove(marker, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(child.Wait(0ms), c.expected);  // asked again: the same answer
    }
}

TEST(TimedChildTest, AChildNotWaitedForIsKilledWithItsObject) {
    test::TempDir dir;
    const auto marker = dir / "held";
    std::int64_t pid = -1;
    {
        TimedChild child(kHangsHoldingAFile, {base::PathText::Of(marker)});
        pid = child.ProcessId();
        ASSERT_GT(pid, 0);
        AwaitMark(marker);
        ASSERT_TRUE(fs::exists(marker));
    }
    EXPECT_TRUE(test::ProcessGone(pid));
    std::error_code ec;
    EXPECT_TRUE(fs::remove(marker, ec)) << ec.message();
}

// Both ways memory is taken: one large block, and many small blocks as a
// parser's objects come. Run by the memory build (scripts/test).
TEST(TimedChildTest, AChildPastItsMemoryLimitFailsAndOnlyIt) {
    if (test::TestPlatform::UnderAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer's allocator reserves the address space of its small "
                        "blocks up front, so the limit would not hold for them and TimedChild "
                        "sets none under it; the memory build runs this test";
    if (test::TestPlatform::UnderWine())
        GTEST_SKIP() << "wine does not enforce a job's process memory limit";
    TimedChild unlimited(kAllocates, {});
    EXPECT_EQ(unlimited.Wait(kNoLimit), Outcome::Succeeded);
    TimedChild limited(kAllocates, {}, std::uint64_t{64} << 20);
    EXPECT_EQ(limited.Wait(kNoLimit), Outcome::Failed);
    TimedChild roomy(kAllocates, {}, std::uint64_t{512} << 20);
    EXPECT_EQ(roomy.Wait(kNoLimit), Outcome::Succeeded);
    TimedChild limitedSmall(kAllocatesSmall, {}, std::uint64_t{64} << 20);
    EXPECT_EQ(limitedSmall.Wait(kNoLimit), Outcome::Failed);
    TimedChild roomySmall(kAllocatesSmall, {}, std::uint64_t{1024} << 20);
    EXPECT_EQ(roomySmall.Wait(kNoLimit), Outcome::Succeeded);
}

// On Windows the arguments travel on a command line, quoted there and read
// back by the child.
TEST(TimedChildTest, ArgumentsReachTheChildAsTheyWere) {
    test::TempDir dir;
    const auto folder = dir.Path() / base::PathText::From("Zeitung 报纸 ü");
    fs::create_directory(folder);
    const auto out = folder / base::PathText::From("参数 out.txt");
    const Arguments arguments = {
        "plain",
        "",
        "two words",
        "C:\\Program Files\\Quirvane\\",  // a trailing backslash before the closing quote
        "a\"quote",
        "back\\\\\"slashes",
        "\\\\server\\share\\x.pdf",
        "\ttab and  spaces ",
        "页面 Seite Ü €",
    };
    Arguments all = {base::PathText::Of(out)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    TimedChild child(kEchoes, all);
    ASSERT_EQ(child.Wait(kNoLimit), Outcome::Succeeded);
    std::string expected;
    for (const auto& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(test::ReadFileBytes(out), expected);
}

}  // namespace
}  // namespace qv::platform
