// A page file over the merge's size limit is skipped without being read:
// the merge's peak memory stays far below the file's size. The oversized
// files are sparse, so they cost no disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = PdfGenerator::kMaxPageFileBytes;

// A line of /proc/self/status in bytes, such as "VmHWM".
std::uint64_t StatusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1)) * 1024;
    throw std::runtime_error("no " + name + " in /proc/self/status");
}

// Starts measuring the process's peak resident size afresh from now.
void ResetPeakResidentSize() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A valid one-page PDF of exactly `size` bytes, nearly all of it a hole.
fs::path SparsePdfOfSize(const test::TempDir& dir, const std::string& name, std::uint64_t size) {
    auto path = dir / name;
    auto objects = test::OnePageObjects(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Filler 4 0 R >>");
    // The stream's length shifts the digits around it: two passes settle it.
    std::uint64_t stream = size;
    for (int pass = 0; pass < 2; ++pass)
        stream -= test::WriteHandMadePdf(path, objects, stream) - size;
    if (fs::file_size(path) != size) throw std::runtime_error("sparse PDF of the wrong size");
    return path;
}

TEST(PdfPageFileLimitTest, PageFileOverTheLimitIsSkippedUnread) {
    test::TempDir dir;
    // The same construction under the limit merges: only the size differs.
    auto small = SparsePdfOfSize(dir, "X_20250308009.pdf", 4096).string();
    auto control = PdfGenerator::GenerateFromFiles({small}, (dir / "control.pdf").string());
    ASSERT_TRUE(control.Success());
    ASSERT_EQ(control.TotalPages(), 1);

    auto first = test::CopyFixture(dir, "three.pdf", "X_20250308001.pdf").string();
    auto bigPdf = SparsePdfOfSize(dir, "X_20250308002.pdf", kLimit + 1).string();
    auto bigJpg = test::CopyFixture(dir, "rgb.jpg", "X_20250308003.jpg");
    fs::resize_file(bigJpg, kLimit + 1);  // a JPEG with a long tail after its end
    auto last = test::CopyFixture(dir, "rgb.jpg", "X_20250308004.jpg").string();
    auto out = (dir / "edition.pdf").string();

    const auto residentBefore = StatusBytes("VmRSS");
    ResetPeakResidentSize();
    auto result = PdfGenerator::GenerateFromFiles({first, bigPdf, bigJpg.string(), last}, out);
    const auto peakGrowth = StatusBytes("VmHWM") - residentBefore;

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{first, last}));
    EXPECT_EQ(result.TotalPages(), 4);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    EXPECT_LT(peakGrowth, kLimit / 8) << "the merge read an oversized page file";
    // Neither was touched by the repair.
    EXPECT_EQ(fs::file_size(bigPdf), kLimit + 1);
    EXPECT_EQ(fs::file_size(bigJpg), kLimit + 1);
}

}  // namespace
}  // namespace qv::platform
