#include "platform/pdf/PdfRepair.h"

#include <gtest/gtest.h>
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
        strict.processFile(pdf.string().c_str());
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
    pdfDoc.processFile(pdf.string().c_str());
    auto first = QPDFPageDocumentHelper(pdfDoc).getAllPages().at(0).getObjectHandle();
    ASSERT_TRUE(first.getKey("/Annots").isArray());
    EXPECT_EQ(first.getKey("/Annots").getArrayItem(0).getKey("/A").getKey("/URI").getStringValue(),
              "https://example.org/");
}

const char* const kDamaged[] = {"bad-startxref.pdf", "shifted-offsets.pdf"};

TEST(PdfRepairTest, RebuildsADamagedFileInPlaceAndCleansUp) {
    // The rebuild's child gets the paths as text (a command line on Windows).
    const char* const names[] = {"page.pdf", "第1版 Seite ü.pdf"};
    for (const char* fixture : kDamaged) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(fixture) + " as " + name);
            test::TempDir dir;
            auto pdf = CopyFixture(dir, fixture, name);
            ASSERT_FALSE(StrictlyReadable(pdf)) << "fixture should need the repair";

            EXPECT_TRUE(PdfRepair::TryRepairInPlace(pdf.string()));
            EXPECT_TRUE(StrictlyReadable(pdf));
            ExpectThreePages(pdf);
            // Neither "<name>_rebuild_<id>.pdf" nor its ".bak" remains.
            EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
        }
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

// One page file of a publisher's that hangs the rebuild costs that page only,
// on every try of the edition: it is given up at the limit and left out, the
// other pages merge.
TEST(PdfRepairTest, APageFileThatHangsTheRebuildIsLeftOutAndTheOthersMerge) {
    QV_REQUIRE_TESTDATA(kHangsQpdf);
    test::ScopedRepairTimeLimit limit(std::chrono::seconds(2));
    test::TempDir dir;
    auto first = CopyFixture(dir, "three.pdf", "E_20250101001.pdf").string();
    auto hanging = (dir / "E_20250101002.pdf").string();
    fs::copy_file(test::TestDataDir() / kHangsQpdf, hanging);
    auto last = CopyFixture(dir, "rgb.jpg", "E_20250101003.jpg").string();
    auto out = (dir / "out.pdf").string();

    auto result = PdfGenerator::GenerateFromFiles({first, hanging, last}, out);
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 4);
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{first, last}));
    EXPECT_EQ(test::QpdfCheck(out), 0);
    auto sizes = test::PdfInfoPageSizes(out);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[2].width, 300);
    EXPECT_EQ(sizes[3].width, 40);
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"E_20250101001.pdf", "E_20250101002.pdf",
                                        "E_20250101003.jpg", "out.pdf"}));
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

// Damage the strict reader reads past: what it cannot read becomes null with
// a warning, and a page imported so would arrive blank. Each file must be
// repaired (unless sound), merged with its content, and leave no rebuilt or
// backup file behind.
struct ContentCase {
    std::string name;
    std::string bytes;  // the page file as downloaded
    std::string text;   // a line pdftotext must find in the merged page
    int pages;
    bool sound;  // imported strictly as it is, never rewritten
};

void ExpectMergedWithContent(const ContentCase& c) {
    SCOPED_TRACE(c.name);
    test::TempDir source;
    auto original = source.Write("source.pdf", c.bytes);
    test::TempDir dir;
    auto pdf = dir.Write("page.pdf", c.bytes);
    auto out = dir / "out.pdf";

    auto result = PdfGenerator::GenerateFromFiles({pdf.string()}, out.string());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), c.pages);
    EXPECT_EQ(result.MergedFiles(), std::vector<std::string>{pdf.string()});
    EXPECT_EQ(test::QpdfCheck(out), 0);
    // poppler reads each damaged source with recovery: the merge shows what
    // a viewer of the page file would.
    auto text = test::PdfText(out);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(text, test::PdfText(original));
    if (c.sound) {
        EXPECT_EQ(test::ReadFileBytes(pdf), c.bytes) << "a sound file went to the repair";
    } else {
        EXPECT_EQ(test::QpdfCheck(pdf), 0) << "the page file was not rebuilt";
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"out.pdf", "page.pdf"}));
}

std::string Fixture(const std::string& name) {
    return test::ReadFileBytes(test::PdfFixtures() / name);
}

TEST(PdfRepairTest, PageFilesReadOnlyWithWarningsAreRepairedBeforeTheirPagesCount) {
    const ContentCase cases[] = {
        {"text-page.pdf", Fixture("text-page.pdf"), "Front page news", 1, true},
        {"wrong-length.pdf", Fixture("wrong-length.pdf"), "Front page news", 1, false},
    };
    for (const auto& c : cases) ExpectMergedWithContent(c);

    // The pages of the strict attempt are taken out again, form fields too:
    // the merge holds the repaired page and its one field, once.
    test::TempDir dir;
    auto pdf = CopyFixture(dir, "wrong-length.pdf");
    auto out = dir / "out.pdf";
    ASSERT_TRUE(PdfGenerator::GenerateFromFiles({pdf.string()}, out.string()).Success());
    QPDF merged;
    merged.processFile(out.string().c_str());
    EXPECT_EQ(QPDFPageDocumentHelper(merged).getAllPages().size(), 1u);
    auto fields = merged.getRoot().getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    EXPECT_EQ(fields.getArrayNItems(), 1);
}

TEST(PdfRepairTest, DamagedCorpusFilesKeepTheirContent) {
    const std::string folder = "pdf/qpdf-corpus/qpdf/qtest/qpdf/";
    QV_REQUIRE_TESTDATA(folder + "11-pages.pdf");
    auto corpus = [&](const std::string& name) {
        return test::ReadFileBytes(test::TestDataDir() / (folder + name));
    };
    // One content stream's /Length too long, as a cut or patched download
    // leaves it.
    auto elevenPages = corpus("11-pages.pdf");
    auto wrongLength = elevenPages;
    auto at = wrongLength.find("/Length 53");
    ASSERT_NE(at, std::string::npos);
    wrongLength.replace(at, 10, "/Length 99");

    const ContentCase cases[] = {
        {"11-pages.pdf", elevenPages, "Original page 1\n", 11, true},
        {"11-pages.pdf, first /Length 99", wrongLength, "Original page 1\n", 11, false},
        {"bad22.pdf", corpus("bad22.pdf"), "Potato", 1, false},  // no /Length
        {"bad23.pdf", corpus("bad23.pdf"), "Potato", 1, false},  // /Length not a number
        {"bad24.pdf", corpus("bad24.pdf"), "Potato", 1, false},  // /Length too long
        {"bad34.pdf", corpus("bad34.pdf"), "Potato", 1, false},  // an xref entry off its object
        {"bad39.pdf", corpus("bad39.pdf"), "Potato", 1, false},  // and no endobj
        {"bad-xref-entry.pdf", corpus("bad-xref-entry.pdf"), "Potato", 1, false},  // the same
    };
    for (const auto& c : cases) ExpectMergedWithContent(c);
}

TEST(PdfRepairTest, PageCountOfExistingFiles) {
    test::TempDir dir;
    CopyFixture(dir, "three.pdf");
    CopyFixture(dir, "three.pdf", "UPPER.PDF");  // not THREE.PDF: Windows ignores case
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
        {(dir / "UPPER.PDF").string(), 3},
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
