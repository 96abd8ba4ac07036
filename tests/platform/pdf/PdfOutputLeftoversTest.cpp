// A run killed while writing an edition leaves its temporary file beside
// the edition; the next merge of that edition removes it, but never the
// temporary file of a writer still at work, nor anything else.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/PathText.h"
#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfOutputFile.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& path : dir.ListAll()) names.push_back(base::PathText::Of(path.filename()));
    return names;
}

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int PageCount(const fs::path& pdf) {
    QPDF read;
    read.setSuppressWarnings(true);
    read.setAttemptRecovery(false);
    read.processFile(base::PathText::Of(pdf).c_str());
    return static_cast<int>(read.getAllPages().size());
}

TEST(PdfOutputLeftoversTest, MergeRemovesOnlyAbandonedTemporariesOfItsEdition) {
    test::TempDir dir;
    auto out = dir / "X_20250308.pdf";
    auto page = dir / "X_20250308001.pdf";
    test::WriteHandMadePdf(
        page, test::OnePageObjects("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"));
    dir.Write(".X_20250308.pdf.0123456789ab.tmp", "half an edition");  // its writer was killed
    const std::vector<std::string> unrelated = {
        ".X_20250309.pdf.0123456789ab.tmp",  // another edition's: goes at that one's merge
        ".X_20250308.pdf.0123456789.tmp",    // not a name the merge makes
        ".X_20250308.pdf.0123456789ab.tmp.txt",
        "X_20250308.pdf.0123456789ab.tmp",
    };
    for (const auto& name : unrelated) dir.Write(name, "someone else's");
    auto live = PdfOutputFile::CreateBeside(out);  // a writer still at work
    std::fputs("in progress", live.Stream());
    std::fflush(live.Stream());

    auto result =
        PdfGenerator::GenerateFromFiles({base::PathText::Of(page)}, base::PathText::Of(out));

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(PageCount(out), 1);
    auto expected = unrelated;
    expected.push_back(base::PathText::Of(live.Path().filename()));
    expected.push_back("X_20250308.pdf");
    expected.push_back("X_20250308001.pdf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir), expected);
    EXPECT_EQ(Content(live.Path()), "in progress");
    for (const auto& name : unrelated) EXPECT_EQ(Content(dir / name), "someone else's") << name;
}

}  // namespace
}  // namespace qv::platform
