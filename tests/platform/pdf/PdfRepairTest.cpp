#include "platform/pdf/PdfRepair.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <filesystem>

#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using test::CopyFixture;
using test::FolderEntries;

// Whether qpdf reads the file without rebuilding anything.
bool StrictlyReadable(const fs::path& pdf) {
    try {
        QPDF strict;
        strict.setSuppressWarnings(true);
        strict.setAttemptRecovery(false);
        strict.processFile(pdf.c_str());
        return !strict.getAllPages().empty();
    } catch (const std::exception&) {
        return false;
    }
}

// The pages of three.pdf: sizes in order, the link on the first kept.
void ExpectThreePages(const fs::path& pdf) {
    EXPECT_EQ(test::QpdfCheck(pdf), 0);
    auto sizes = test::PdfInfoPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].width, 100);
    EXPECT_EQ(sizes[1].width, 200);
    EXPECT_EQ(sizes[2].width, 300);
    QPDF pdfDoc;
    pdfDoc.processFile(pdf.c_str());
    auto first = QPDFPageDocumentHelper(pdfDoc).getAllPages().at(0).getObjectHandle();
    ASSERT_TRUE(first.getKey("/Annots").isArray());
    EXPECT_EQ(first.getKey("/Annots").getArrayItem(0).getKey("/A").getKey("/URI").getStringValue(),
              "https://example.org/");
}

const char* const kDamaged[] = {"bad-startxref.pdf", "shifted-offsets.pdf"};

TEST(PdfRepairTest, RebuildsADamagedFileInPlaceAndCleansUp) {
    for (const char* name : kDamaged) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        auto pdf = CopyFixture(dir, name, "page.pdf");
        ASSERT_FALSE(StrictlyReadable(pdf)) << "fixture should need the repair";

        EXPECT_TRUE(PdfRepair::TryRepairInPlace(pdf.string()));
        EXPECT_TRUE(StrictlyReadable(pdf));
        ExpectThreePages(pdf);
        // Neither "page_rebuild_<id>.pdf" nor its ".bak" remains.
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.pdf"});
    }
}

TEST(PdfRepairTest, RelativePathsAndCapitalExtensionsAreRepairedInTheirFolder) {
    test::TempDir dir;
    CopyFixture(dir, "bad-startxref.pdf", "PAGE.PDF");
    auto previous = fs::current_path();
    fs::current_path(dir.Path());
    bool repaired = PdfRepair::TryRepairInPlace("PAGE.PDF");
    fs::current_path(previous);
    EXPECT_TRUE(repaired);
    EXPECT_TRUE(StrictlyReadable(dir / "PAGE.PDF"));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"PAGE.PDF"});
}

TEST(PdfRepairTest, RefusesWhatItCannotRebuildAndLeavesItUntouched) {
    struct Case {
        const char* fixture;  // copied under name, or nothing when empty
        const char* name;
    };
    const Case cases[] = {
        {"zero-pages.pdf", "zero-pages.pdf"},  // readable, but no page to copy
        {"text.pdf", "text.pdf"},
        {"bad-startxref.pdf", "damaged.txt"},  // only ".pdf" files
        {"", "missing.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string before;
        if (*c.fixture != '\0') before = test::ReadFileBytes(CopyFixture(dir, c.fixture, c.name));
        EXPECT_FALSE(PdfRepair::TryRepairInPlace((dir / c.name).string()));
        if (!before.empty()) {
            EXPECT_EQ(test::ReadFileBytes(dir / c.name), before);
        }
        EXPECT_EQ(FolderEntries(dir.Path()).size(), before.empty() ? 0u : 1u);
    }
    EXPECT_FALSE(PdfRepair::TryRepairInPlace(""));
    EXPECT_FALSE(PdfRepair::TryRepairInPlace("  "));
    test::TempDir dir;
    fs::create_directory(dir / "folder.pdf");
    EXPECT_FALSE(PdfRepair::TryRepairInPlace((dir / "folder.pdf").string()));
}

// qpdf's recovering reader never returns on this file.
const char* const kHangsQpdf = "pdf/qpdf-corpus/fuzz/qpdf_extra/69977d.fuzz";

TEST(PdfRepairTest, ARebuildThatHangsIsCutOffAndLeavesTheFileAsItWas) {
    QV_REQUIRE_TESTDATA(kHangsQpdf);
    test::ScopedRepairTimeLimit limit(std::chrono::seconds(2));
    test::TempDir dir;
    auto pdf = dir / "page.pdf";
    fs::copy_file(test::TestDataDir() / kHangsQpdf, pdf);
    auto before = test::ReadFileBytes(pdf);

    EXPECT_FALSE(PdfRepair::TryRepairInPlace(pdf.string()));
    EXPECT_EQ(test::ReadFileBytes(pdf), before);
    // Neither the half-written rebuild nor a backup remains.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.pdf"});
    EXPECT_EQ(PdfGenerator::GetPdfPageCount(pdf.string()), 0);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.pdf"});
}

TEST(PdfRepairTest, MergeGivesADamagedPageFileOneMoreChance) {
    test::TempDir dir;
    auto pdf = CopyFixture(dir, "shifted-offsets.pdf").string();
    auto out = (dir / "out.pdf").string();
    auto result = PdfGenerator::GenerateFromFiles({pdf}, out);
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 3);
    EXPECT_EQ(result.MergedFiles(), std::vector<std::string>{pdf});
    ExpectThreePages(out);
    EXPECT_TRUE(StrictlyReadable(pdf));  // the page file was rebuilt in place
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"out.pdf", "shifted-offsets.pdf"}));
}

TEST(PdfRepairTest, PageCountOfExistingFiles) {
    test::TempDir dir;
    CopyFixture(dir, "three.pdf");
    CopyFixture(dir, "three.pdf", "THREE.PDF");
    CopyFixture(dir, "three.pdf", "three.txt");
    CopyFixture(dir, "zero-pages.pdf");
    CopyFixture(dir, "text.pdf");
    CopyFixture(dir, "bad-startxref.pdf");
    struct Case {
        std::string path;
        int pages;
    };
    const Case cases[] = {
        {(dir / "three.pdf").string(), 3},
        {(dir / "THREE.PDF").string(), 3},
        {" \t" + (dir / "three.pdf").string() + " ", 3},
        {(dir / "three.txt").string(), 0},  // not a ".pdf"
        {(dir / "zero-pages.pdf").string(), 0},
        {(dir / "text.pdf").string(), 0},
        {(dir / "missing.pdf").string(), 0},
        {"", 0},
        {"   ", 0},
        {(dir / "bad-startxref.pdf").string(), 3},  // after a repair in place
    };
    for (const auto& c : cases) EXPECT_EQ(PdfGenerator::GetPdfPageCount(c.path), c.pages) << c.path;
    EXPECT_TRUE(StrictlyReadable(dir / "bad-startxref.pdf"));
    EXPECT_EQ(test::ReadFileBytes(dir / "text.pdf"),
              test::ReadFileBytes(test::PdfFixtures() / "text.pdf"));
}

TEST(PdfRepairTest, DeleteQuietRemovesFilesAndIgnoresEverythingElse) {
    test::TempDir dir;
    auto file = dir.Write("a.pdf", "x");
    fs::create_directory(dir / "folder");
    PdfRepair::TryDeleteQuiet(file.string());
    PdfRepair::TryDeleteQuiet((dir / "missing.pdf").string());
    PdfRepair::TryDeleteQuiet((dir / "folder").string());
    PdfRepair::TryDeleteQuiet("");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace qv::platform
