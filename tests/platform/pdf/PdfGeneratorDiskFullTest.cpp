#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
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

// An interlaced PNG's passes are put aside beside the edition before its
// rows are encoded: a disk that fills up then costs that page alone, the
// rest of the edition is merged and nothing is left beside it.
TEST(PdfGeneratorDiskFullTest, DiskFullWhileSpoolingAnInterlacedPngSkipsThatPage) {
    test::TempDir dir;
    // 1 MiB of grey rows in a few kilobytes, spooled long past the limit below.
    constexpr std::uint32_t kSide = 1024;
    std::string rows;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint32_t columns = PNG_PASS_COLS(kSide, pass);
        for (std::uint32_t y = 0; y < PNG_PASS_ROWS(kSide, pass); ++y)
            rows += '\0' + std::string(columns, '\x80');
    }
    const auto png = dir.Write("X_20250308001.png",
                               test::HandMadePng(kSide, kSide, 8, 0, true, test::Zlib(rows)))
                         .string();
    const auto jpg = test::CopyFixture(dir, "rgb.jpg", "X_20250308002.jpg").string();
    const auto out = (dir / "out.pdf").string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = PdfGenerator::GenerateFromFiles({png, jpg}, out);
        bool expected = result.Success() && result.MergedFiles() == std::vector<std::string>{jpg} &&
                        result.Refused().empty() && result.TotalPages() == 1;
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the PNG's page should be skipped, the JPEG's merged";
    EXPECT_EQ(test::PdfInfoPageSizes(out).size(), 1u);
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"X_20250308001.png", "X_20250308002.jpg", "out.pdf"}));
}

}  // namespace
}  // namespace qv::platform
