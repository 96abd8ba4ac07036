/*
 * Tests PdfGenerator::GenerateFromFiles, which merges PDF pages and image files into one output
 * PDF in input order. Each test copies fixtures into its own temporary folder and then checks the
 * returned PdfGenerateResult: success, output path, page count and the list of merged inputs. It
 * also checks the written file through qpdf's check, the page sizes it reports and the folder's
 * entries. WithImageData builds PNGs that are valid except for their compressed stream. A last
 * test covers the static extension check.
 */
#include "platform/pdf/PdfGenerator.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using test::CopyFixture;
using test::FolderEntries;
using test::PdfInfoPageSizes;
using test::QpdfCheck;

// The three facts shared by every run that writes no output. MergedFiles is left to each caller,
// because a failed save still reports the files it merged.
void ExpectNothingProduced(const PdfGenerateResult& result) {
    EXPECT_FALSE(result.Success());
    EXPECT_FALSE(result.OutputPath().has_value());
    EXPECT_EQ(result.TotalPages(), 0);
}

void ExpectSizes(const fs::path& pdf, const std::vector<test::PageSize>& expected) {
    auto sizes = PdfInfoPageSizes(pdf);
    ASSERT_EQ(sizes.size(), expected.size()) << pdf;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].width, expected[i].width, 0.01) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].height, expected[i].height, 0.01) << "page " << i + 1;
    }
}

// The cast to unsigned char keeps bytes above 0x7F from sign-extending. For example, bytes 00 00
// 01 0A give 266. There is no bounds check, so the caller must keep at + 4 within the string.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The inverse of BigEndian32: 266 becomes the bytes 00 00 01 0A. Each char cast keeps only the low
// eight bits of the shifted value.
std::string BigEndianBytes(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG whose first IDAT payload is changed, with the chunk's length and CRC
// made right again: only the compressed stream itself is wrong.
std::string WithImageData(std::string png, const std::function<void(std::string&)>& change) {
    // The walk starts past the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type,
    // the payload and a 4-byte CRC, hence the 12 + length step and the need for at least 12 bytes
    // left.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::size_t length = BigEndian32(png, at);
        // Only the first IDAT is changed, so a stream split over several IDAT chunks is damaged in
        // its first piece alone.
        if (png.compare(at + 4, 4, "IDAT") == 0) {
            auto payload = png.substr(at + 8, length);
            change(payload);
            auto typed = "IDAT" + payload;
            // The CRC covers the type and the payload, as PNG requires. Recomputing it keeps a
            // reader from rejecting the chunk before it reaches the damaged stream.
            auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                             static_cast<uInt>(typed.size()));
            // The whole old chunk is replaced. Its length is taken from the changed payload,
            // because a change such as a resize alters its size.
            png.replace(at, 12 + length,
                        BigEndianBytes(static_cast<std::uint32_t>(payload.size())) + typed +
                            BigEndianBytes(static_cast<std::uint32_t>(crc)));
            return png;
        }
        at += 12 + length;
    }
    // Reached only when the walk finds no IDAT chunk, so a fixture without image data fails
    // loudly.
    throw std::runtime_error("no IDAT chunk");
}

// Each test gets a fresh TempDir. Fixture copies a named fixture into it, optionally under another
// name. Out only joins a name to the folder and creates nothing.
class PdfGeneratorTest : public ::testing::Test {
  protected:
    std::string Fixture(const std::string& name, const std::string& as = "") {
        return CopyFixture(dir_, name, as).string();
    }
    std::string Out(const std::string& name = "out.pdf") const { return (dir_ / name).string(); }

    test::TempDir dir_;
};

TEST_F(PdfGeneratorTest, NothingToDoWithoutInputsOrOutputPath) {
    auto jpg = Fixture("rgb.jpg");
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string output;
    };
    const Case cases[] = {
        {"no inputs", {}, Out()},
        {"empty output path", {jpg}, ""},
        {"blank output path", {jpg}, " \t "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = PdfGenerator::GenerateFromFiles(c.inputs, c.output);
        ExpectNothingProduced(result);
        EXPECT_TRUE(result.MergedFiles().empty());
    }
    // Proves that none of the three cases left a file or folder behind.
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"rgb.jpg"});
}

TEST_F(PdfGeneratorTest, MergesPdfPagesAndImagesInInputOrder) {
    std::vector<std::string> inputs = {Fixture("three.pdf"), Fixture("rgb.jpg"),
                                       Fixture("phys.png")};
    auto out = Out();
    auto result = PdfGenerator::GenerateFromFiles(inputs, out);

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.OutputPath(), out);
    // three.pdf gives three pages, and the JPEG and PNG give one each.
    EXPECT_EQ(result.TotalPages(), 5);
    EXPECT_EQ(result.MergedFiles(), inputs);
    EXPECT_EQ(QpdfCheck(out), 0);
    // The first page inherits its size from the source's page tree.
    ExpectSizes(out, {{100, 140}, {200, 100}, {300, 100}, {40, 20}, {28.3465, 14.1732}});
    EXPECT_EQ(test::PdfInfoField(out, "Creator"), "qpdf " + QPDF::QPDFVersion());

    QPDF merged;
    merged.processFile(out.c_str());
    auto first = QPDFPageDocumentHelper(merged).getAllPages().at(0).getObjectHandle();
    // This is an ASSERT because getArrayItem on a non-array would make the next check meaningless.
    ASSERT_TRUE(first.getKey("/Annots").isArray());
    EXPECT_EQ(first.getKey("/Annots").getArrayItem(0).getKey("/Subtype").getName(), "/Link");
}

TEST_F(PdfGeneratorTest, SkipsEntriesThatGiveNoPage) {
    fs::create_directory(dir_ / "folder.pdf");
    auto png = test::ReadFileBytes(test::PdfFixtures() / "phys.png");
    dir_.Write("truncated.png", png.substr(0, png.size() / 2));
    dir_.Write("garbage.png", "not an image at all");
    dir_.Write("cut-stream.png",
               WithImageData(png, [](std::string& data) { data.resize(data.size() / 2); }));
    dir_.Write("bad-checksum.png",
               WithImageData(png, [](std::string& data) { data.back() ^= 0x5A; }));
    dir_.Write("header-only.jpg",
               test::ReadFileBytes(test::PdfFixtures() / "rgb.jpg").substr(0, 40));
    // Every entry yields no page: a missing path, blank paths, a folder, unsupported extensions,
    // PDFs without usable pages and image files that are damaged in various ways.
    const std::vector<std::string> noPage = {(dir_ / "missing.pdf").string(),
                                             "",
                                             "   ",
                                             (dir_ / "folder.pdf").string(),
                                             Fixture("photo.tif"),
                                             Fixture("text.pdf"),
                                             Fixture("zero-pages.pdf"),
                                             Fixture("icon.ico"),
                                             Fixture("bitmap.wbmp"),
                                             (dir_ / "truncated.png").string(),
                                             (dir_ / "garbage.png").string(),
                                             (dir_ / "header-only.jpg").string(),
                                             (dir_ / "cut-stream.png").string(),
                                             (dir_ / "bad-checksum.png").string()};

    // The subfolder does not exist yet, so the run must create it.
    auto out = Out("sub/out.pdf");
    auto result = PdfGenerator::GenerateFromFiles(noPage, out);
    ExpectNothingProduced(result);
    EXPECT_TRUE(result.MergedFiles().empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "sub"));  // the folder may be made, the file is not
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));

    // Among good files they change nothing, and the order of the rest holds.
    std::vector<std::string> mixed = noPage;
    // Inserting at index 3 before prepending three.pdf puts frame.gif in the middle of the bad
    // entries. The good files stay in order and give 3 + 1 + 1 = 5 pages.
    mixed.insert(mixed.begin() + 3, Fixture("frame.gif"));
    mixed.insert(mixed.begin(), Fixture("three.pdf"));
    mixed.push_back(Fixture("density.bmp"));
    result = PdfGenerator::GenerateFromFiles(mixed, out);
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 5);
    EXPECT_EQ(result.MergedFiles(),
              (std::vector<std::string>{Fixture("three.pdf"), Fixture("frame.gif"),
                                        Fixture("density.bmp")}));
    EXPECT_EQ(QpdfCheck(out), 0);
}

TEST_F(PdfGeneratorTest, DuplicatesAndPaddedPathsEachContribute) {
    auto pdf = Fixture("three.pdf");
    // The padded copy is trimmed to the same path. MergedFiles lists the trimmed path twice, and
    // each copy adds its three pages.
    auto result = PdfGenerator::GenerateFromFiles({pdf, "  " + pdf + "\t\n"}, Out());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 6);
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{pdf, pdf}));
    EXPECT_EQ(QpdfCheck(Out()), 0);
    ExpectSizes(Out(), {{100, 140}, {200, 100}, {300, 100}, {100, 140}, {200, 100}, {300, 100}});
}

// Widgets keep their fields, one field per copy, so the form stays usable.
TEST_F(PdfGeneratorTest, FormFieldsComeAlongWithTheirPages) {
    auto form = Fixture("form.pdf");
    auto result = PdfGenerator::GenerateFromFiles({form, form}, Out());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 2);
    EXPECT_EQ(QpdfCheck(Out()), 0);

    QPDF merged;
    merged.processFile(Out().c_str());
    auto fields = merged.getRoot().getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    // Two fields, one per copy of the form, rather than one shared field.
    ASSERT_EQ(fields.getArrayNItems(), 2);
    auto pages = QPDFPageDocumentHelper(merged).getAllPages();
    for (int i = 0; i < 2; ++i) {
        auto widget = pages.at(static_cast<std::size_t>(i))
                          .getObjectHandle()
                          .getKey("/Annots")
                          .getArrayItem(0);
        // getObjGen compares object number and generation, so each page's widget must be the very
        // object listed as that field.
        EXPECT_EQ(widget.getObjGen(), fields.getArrayItem(i).getObjGen()) << "page " << i + 1;
    }
}

TEST_F(PdfGeneratorTest, UpperCaseExtensionsAreRecognised) {
    // IsSupportedImageExtension rejects ".JPG" in the last test, yet files with upper-case or
    // mixed-case names must still merge here.
    std::vector<std::string> inputs = {Fixture("three.pdf", "THREE.PDF"),
                                       Fixture("rgb.jpg", "RGB.JPG"),
                                       Fixture("phys.png", "Phys.Png")};
    auto result = PdfGenerator::GenerateFromFiles(inputs, Out());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 5);
    EXPECT_EQ(result.MergedFiles(), inputs);
    EXPECT_EQ(QpdfCheck(Out()), 0);
    ExpectSizes(Out(), {{100, 140}, {200, 100}, {300, 100}, {40, 20}, {28.3465, 14.1732}});
}

TEST_F(PdfGeneratorTest, ReplacesAnExistingOutputAndLeavesNoTemporaryFile) {
    auto jpg = Fixture("rgb.jpg");
    dir_.Write("out.pdf", "an older file");
    auto result = PdfGenerator::GenerateFromFiles({jpg}, Out());
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(QpdfCheck(Out()), 0);
    // The listing shows that no temporary file was left beside the replaced output.
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.pdf", "rgb.jpg"}));
}

TEST_F(PdfGeneratorTest, OutputFolderThatCannotBeMadeIsAnError) {
    auto jpg = Fixture("rgb.jpg");
    dir_.Write("blocker", "a file where a folder should be");
    // The failure to create the folder propagates as an exception instead of being reported in the
    // result.
    EXPECT_THROW(PdfGenerator::GenerateFromFiles({jpg}, Out("blocker/out.pdf")),
                 fs::filesystem_error);
}

TEST_F(PdfGeneratorTest, FailedSaveKeepsMergedListAndWritesNothing) {
    auto jpg = Fixture("rgb.jpg");
    // A folder at the output path makes the save fail after the JPEG has already been merged.
    fs::create_directory(dir_ / "taken.pdf");
    auto result = PdfGenerator::GenerateFromFiles({jpg}, Out("taken.pdf"));
    ExpectNothingProduced(result);
    EXPECT_EQ(result.MergedFiles(), std::vector<std::string>{jpg});
    // The folder in the way is left untouched and empty.
    EXPECT_TRUE(fs::is_empty(dir_ / "taken.pdf"));
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"rgb.jpg", "taken.pdf"}));
}

TEST(PdfGeneratorExtensionTest, OnlyTheSevenLowerCaseImageExtensions) {
    for (const char* yes : {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".ico", ".wbmp"})
        EXPECT_TRUE(PdfGenerator::IsSupportedImageExtension(yes)) << yes;
    // The match is exact: there is no case folding or trimming, and the leading dot is required.
    for (const char* no : {"", ".JPG", "jpg", ".pdf", ".tif", ".webp", ".jpg ", ". jpg"})
        EXPECT_FALSE(PdfGenerator::IsSupportedImageExtension(no)) << no;
}

}  // namespace
}  // namespace qv::platform
