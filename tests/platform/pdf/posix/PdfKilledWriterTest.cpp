// The temporary file of a merge killed while writing its edition stays only
// until that edition is next merged; while its writer lives, it stays.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

TEST(PdfKilledWriterTest, TemporaryOfAKilledWriterGoesAtTheNextMerge) {
    test::TempDir dir;
    auto out = dir / "X_20250308.pdf";
    auto page = (dir / "X_20250308001.pdf").string();
    test::WriteHandMadePdf(
        page, test::OnePageObjects("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"));

    // Another process writing the same edition, stopped half-way.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Flushes every stdio buffer before forking, so the child cannot write the parent's pending
    // output a second time.
    std::fflush(nullptr);
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        auto file = PdfOutputFile::CreateBeside(out);
        std::fputs("%PDF-1.4 half an edition", file.Stream());
        std::fflush(file.Stream());
        auto name = file.Path().filename().string() + "\n";
        if (::write(ready[1], name.data(), name.size()) < 0) ::_exit(1);
        // The child stays alive, holding its half-written temporary, until the parent kills it.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char buffer[256];
    // Waits for the newline-terminated name, sent only after the temporary exists and holds its
    // bytes; the newline is dropped below.
    auto got = ::read(ready[0], buffer, sizeof buffer);
    ::close(ready[0]);
    ASSERT_GT(got, 1);
    const auto temporary = dir / std::string(buffer, static_cast<std::size_t>(got) - 1);

    // The first merge runs while the writer lives: its temporary must survive with its bytes
    // unchanged.
    auto result = PdfGenerator::GenerateFromFiles({page}, out.string());
    EXPECT_TRUE(result.Success());
    EXPECT_EQ(test::ReadFileBytes(temporary), "%PDF-1.4 half an edition") << "a live writer's file";

    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    // This merge must remove the dead writer's temporary, leaving only the edition and its page.
    result = PdfGenerator::GenerateFromFiles({page}, out.string());
    EXPECT_TRUE(result.Success());
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"X_20250308.pdf", "X_20250308001.pdf"}));
    EXPECT_EQ(test::QpdfCheck(out), 0);
}

}  // namespace
}  // namespace qv::platform
