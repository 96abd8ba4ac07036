/*
 * Checks FileOpener::OpenWithDefaultApp against a StandInOpener that records each start of the
 * opener. A path full of blanks, quotes and shell syntax must reach the opener as exactly one
 * unchanged argument, and the started process must be reaped. Empty, blank, missing or folder
 * paths, and a PATH that holds no opener, must all return false without starting anything.
 */
#include "cli/commands/download/FileOpener.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands/download/StandInOpener.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

TEST(FileOpener, StartsTheOpenerWithThePathAsItsOnlyArgument) {
    test::StandInOpener opener;
    qv::test::TempDir dir;
    // Blanks, quotes and shell syntax stay inside the one argument.
    const auto pdf = dir.Write("a b;$(touch pwned)'\"`x`.pdf", "%PDF-1.4\n");

    // The record may be written after OpenWithDefaultApp returns, so WaitForCalls rereads it for
    // up to its default of ten seconds.
    ASSERT_TRUE(FileOpener::OpenWithDefaultApp(pdf.string()));
    const auto calls = opener.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argc, 1);
    EXPECT_EQ(calls[0].argument, pdf.string());
    // Had the name passed through a shell, the command substitution would have made a file named
    // pwned, so it is looked for both beside the PDF and in the working folder.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // Never waited for, yet reaped once it has ended: no zombie is left.
    EXPECT_TRUE(test::ProcessReaped(calls[0].pid)) << "process " << calls[0].pid << " left behind";
}

TEST(FileOpener, FalseWithoutAFileOrWithoutAnOpener) {
    test::StandInOpener opener;
    qv::test::TempDir dir;
    const auto pdf = dir.Write("TD_20250308.pdf", "%PDF-1.4\n");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blank", " \t"},
        {"missing file", (dir / "missing.pdf").string()},
        {"a folder", dir.Path().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FileOpener::OpenWithDefaultApp(c.path));
    }
    {
        // PATH names a folder that does not exist, so no opener can be found on it.
        qv::test::ScopedEnv noOpener("PATH", (dir / "nowhere").string());
        EXPECT_FALSE(FileOpener::OpenWithDefaultApp(pdf.string()));
    }
    // None of the five failing calls may have reached the opener.
    EXPECT_TRUE(opener.Calls().empty());
}

}  // namespace
}  // namespace qv::cli
