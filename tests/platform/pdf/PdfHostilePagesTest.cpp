// Page files whose page is no page dictionary, even after the repair: such a
// file counts as not merged (so the page is listed missing), and the edition
// stays one that qpdf accepts without a word.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

std::string PageWith(const std::string& entries) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + entries + " >>";
}

TEST(PdfHostilePagesTest, FileWhosePageIsNoDictionaryIsNotMerged) {
    constexpr std::size_t kDepth = 200000;  // far past any parser's nesting limit
    struct Case {
        const char* name;
        std::vector<std::string> objects;
    };
    const Case cases[] = {
        {"page dictionary nesting arrays 200000 deep",
         test::OnePageObjects(
             PageWith("/Deep " + std::string(kDepth, '[') + std::string(kDepth, ']')))},
        {"page is a number", test::OnePageObjects("42")},
        {"page is an array", test::OnePageObjects("[/Type /Page]")},
        {"page is an object that does not exist",
         test::OnePageObjects("<< /Type /Pages /Kids [9 0 R] /Count 1 >>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto before = test::CopyFixture(dir, "three.pdf", "X_20250308001.pdf").string();
        auto hostile = (dir / "X_20250308002.pdf").string();
        test::WriteHandMadePdf(hostile, c.objects);
        auto after = test::CopyFixture(dir, "rgb.jpg", "X_20250308003.jpg").string();
        auto out = (dir / "edition.pdf").string();

        auto result = PdfGenerator::GenerateFromFiles({before, hostile, after}, out);

        ASSERT_TRUE(result.Success());
        EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{before, after}));
        EXPECT_EQ(result.TotalPages(), 4);
        EXPECT_EQ(test::QpdfCheck(out), 0);
        auto sizes = test::PdfInfoPageSizes(out);
        ASSERT_EQ(sizes.size(), 4u);
        EXPECT_EQ(sizes[2].width, 300);  // the PDF's last page,
        EXPECT_EQ(sizes[3].width, 40);   // then the image at once
    }
}

}  // namespace
}  // namespace qv::platform
