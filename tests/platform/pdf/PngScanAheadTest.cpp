// PNG pages checked ahead on other threads give the merge what checking
// each one in its turn gives, and the repair's fork in the middle of an
// edition finds no check running.

#include "platform/pdf/PngScanAhead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "platform/pdf/PngImageReader.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The 40 x 20 red and blue image, its stream given.
std::string RedBluePng(const std::string& stream, bool alpha = false) {
    return test::HandMadePng(40, 20, 8, alpha ? 6 : 2, false, stream, 100);
}

struct AheadCase {
    const char* name;
    std::string bytes;
};

std::vector<AheadCase> Cases() {
    auto wrongChecksum = test::Zlib(test::RedBlueRows());
    wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);
    return {
        {"sound, its data passed through", RedBluePng(test::Zlib(test::RedBlueRows()))},
        {"a wrong checksum", RedBluePng(wrongChecksum)},
        {"a stream past the image",
         RedBluePng(test::Zlib(test::RedBlueRows() + std::string(5000, '\0')))},
        {"rows missing", RedBluePng(test::Zlib(test::RedBlueRows().substr(0, 900)))},
        {"alpha, re-encoded", RedBluePng(test::Zlib(test::RedBlueRows(true)), true)},
        {"not a PNG", "GIF89a and then nothing"},
    };
}

void ExpectSame(const PngDataScan::Result& ahead, const PngDataScan::Result& direct) {
    EXPECT_EQ(ahead.outcome, direct.outcome);
    EXPECT_EQ(ahead.rowsEnd, direct.rowsEnd);
    EXPECT_EQ(ahead.data.file, direct.data.file);
    ASSERT_EQ(ahead.data.ranges.size(), direct.data.ranges.size());
    for (std::size_t i = 0; i < ahead.data.ranges.size(); ++i) {
        EXPECT_EQ(ahead.data.ranges[i].offset, direct.data.ranges[i].offset) << i;
        EXPECT_EQ(ahead.data.ranges[i].length, direct.data.ranges[i].length) << i;
    }
}

TEST(PngScanAheadTest, ACheckMadeAheadIsTheOneMadeInTurn) {
    test::TempDir dir;
    const auto cases = Cases();
    std::vector<fs::path> files;
    // Each case several times over, so that threads check pages ahead
    // while earlier ones are taken.
    for (int round = 0; round < 4; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            files.push_back(dir.Write(std::to_string(round) + "-" + std::to_string(i) + ".png",
                                      cases[i].bytes));
    files.push_back(dir / "missing.png");
    files.push_back({});  // not an image page

    PngScanAhead ahead(files);
    auto reader = std::make_shared<PageFileReader>();
    for (std::size_t index = 0; index < files.size(); ++index) {
        ahead.Reach(index);
        if (files[index].empty() || !fs::exists(files[index])) continue;
        SCOPED_TRACE(cases[index % cases.size()].name);
        PageFileStream stream(files[index], fs::file_size(files[index]), reader);
        const auto plan = PngImageReader::PlanScan(stream);
        if (!plan) {
            EXPECT_EQ(index % cases.size(), cases.size() - 1) << "no plan for a PNG";
            continue;
        }
        // Every other round asks with other arguments than the plan's: the
        // check made ahead is then not taken for this one.
        const auto stride = index / cases.size() % 2 == 0 ? plan->stride : plan->stride + 1;
        const auto taken = ahead.Scan(stream, plan->rawBytes, stride);
        ExpectSame(taken, PngDataScan::Scan(stream, plan->rawBytes, stride));
    }
}

TEST(PngScanAheadTest, AnEditionOfPngPagesAroundARepairedPdfHoldsEveryPageInOrder) {
    test::TempDir dir;
    const auto png = RedBluePng(test::Zlib(test::RedBlueRows()));
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        if (i == 5) files.push_back(test::CopyFixture(dir, "shifted-offsets.pdf").string());
        files.push_back(dir.Write("p" + std::to_string(i) + ".png", png).string());
    }
    const auto out = dir / "out.pdf";
    const auto result = PdfGenerator::GenerateFromFiles(files, out.string());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), files);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    // 12 image pages of 40 x 20 points at 72 dpi, the repaired file's three
    // pages (100, 200 and 300 points wide) after the fifth.
    std::vector<double> widths;
    for (const auto& size : test::PdfInfoPageSizes(out)) widths.push_back(size.width);
    std::vector<double> expected(5, 40.0);
    expected.insert(expected.end(), {100.0, 200.0, 300.0});
    expected.insert(expected.end(), 7, 40.0);
    EXPECT_EQ(widths, expected);
}

}  // namespace
}  // namespace qv::platform
