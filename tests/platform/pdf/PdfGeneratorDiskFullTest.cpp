#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

// A disk that fills up while the edition is written must not leave a
// truncated PDF at the output path: a later run would take it for an edition
// already downloaded. A file-size limit in a child process stands in for it.
TEST(PdfGeneratorDiskFullTest, DiskFullWhileSavingLeavesTheOutputPathAsItWas) {
    test::TempDir dir;
    auto jpg = test::CopyFixture(dir, "a4-300dpi.jpg").string();  // larger than the limit below
    auto out = dir.Write("out.pdf", "previous").string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = PdfGenerator::GenerateFromFiles({jpg}, out);
        bool expected = !result.Success() && result.MergedFiles().size() == 1;
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should fail and report it";
    EXPECT_EQ(test::ReadFileBytes(out), "previous");
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"a4-300dpi.jpg", "out.pdf"}));
}

}  // namespace
}  // namespace qv::platform
