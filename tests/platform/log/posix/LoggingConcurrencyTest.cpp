// Two processes appending at once: fork keeps this to the POSIX systems.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/CalendarDate.h"
#include "base/TextFile.h"
#include "platform/log/Logging.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

using namespace std::chrono;

// Every line is logged with this date, and each line's fourth field must read "2025-03-08".
constexpr base::CalendarDate kMar8{year{2025}, month{3}, day{8}};

// A trailing separator adds no empty last part, so "a\tb\n" split on '\n' gives {"a\tb"}. Two
// separators in a row give an empty part.
std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// If one child's write landed inside another's line, that line would not split into exactly four
// tab-separated fields.
TEST(LoggingConcurrency, TwoProcessesAppendWholeLines) {
    test::TempDir dir;
    auto log = (dir.Path() / "download.log").string();
    constexpr int kLinesEach = 150;
    // Long codes make each line span many pages, so a torn write would show.
    const std::string codes[] = {std::string(5000, 'A'), std::string(5000, 'B')};

    std::vector<pid_t> children;
    for (const auto& code : codes) {
        // The child uses _exit, so it runs no atexit handlers and no test-framework teardown, and
        // writes no test report of its own.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kLinesEach; ++i) {
                Logging::AppendDownloadLog(code, "SUCCESS", kMar8, log);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    // A child that ended with a nonzero code or by a signal fails the test before the log is read.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto text = base::ReadAllBytes(log);
    ASSERT_FALSE(text.empty());
    // The final newline shows the last line was written whole.
    EXPECT_EQ(text.back(), '\n');
    std::map<std::string, int> perCode;
    for (const auto& line : SplitOn(text, '\n')) {
        auto fields = SplitOn(line, '\t');
        ASSERT_EQ(fields.size(), 4u) << "torn line of " << line.size() << " bytes";
        // The first field must have a fixed width of 19 characters.
        EXPECT_EQ(fields[0].size(), 19u);
        EXPECT_EQ(fields[1], "SUCCESS");
        EXPECT_EQ(fields[3], "2025-03-08");
        ++perCode[fields[2]];
    }
    // Counts are not required to be exactly 150. The checks only require that both codes appear
    // and that neither shows up more often than it was written.
    ASSERT_EQ(perCode.size(), 2u) << "both processes wrote";
    for (const auto& code : codes) {
        EXPECT_GT(perCode[code], 0);
        EXPECT_LE(perCode[code], kLinesEach);
    }
}

}  // namespace
}  // namespace qv::platform
