// What a page PDF's structure costs the merge: each file's objects are
// written out renumbered (annotations, inherited attributes and form fields
// kept), a file at one of the bounds merges and one past it is refused with
// the bound's line, and no structure ends the program, whatever stack its
// own thread has.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/KnownStackThread.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfPageTree.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string TextContent(const std::string& text) {
    return Stream("BT /F1 24 Tf 20 100 Td (" + text + ") Tj ET");
}

// Two pages that take their size, rotation and font from the node above
// them, but the second overrides size and rotation; the first has a link to
// the second.
std::vector<std::string> InheritingObjects(const std::string& first, const std::string& second) {
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] /Rotate 90 "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 400 250] /Rotate 0 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        TextContent(first),
        TextContent(second),
        "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /P 3 0 R /Dest [4 0 R /Fit] >>",
    };
}

// A page whose dictionary leads into a chain of links objects, each an
// array holding a reference to the next.
std::vector<std::string> ChainObjects(std::size_t links, const std::string& text) {
    std::vector<std::string> more = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     TextContent(text)};
    for (std::size_t i = 0; i < links; ++i)
        more.push_back(i + 1 < links ? "[" + std::to_string(i + 7) + " 0 R]" : "[]");
    return test::OnePageObjects(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents 5 0 R /Chain 6 0 R >>",
        more);
}

// A page under levels page-tree nodes, each the one kid of the one above.
std::vector<std::string> DeepTreeObjects(std::size_t levels) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (std::size_t level = 0; level < levels; ++level)
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 3) +
                          " 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /MediaBox [0 0 200 100] >>");
    return objects;
}

// pages pages, each with a text field called name on it.
std::vector<std::string> FormObjects(int pages, const std::string& name) {
    std::string kids;
    std::string fields;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "",
                                        ""};
    for (int i = 0; i < pages; ++i) {
        const int page = 4 + 2 * i;
        const int field = page + 1;
        kids += std::to_string(page) + " 0 R ";
        fields += std::to_string(field) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" +
                          std::to_string(field) + " 0 R] >>");
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name +
                          ") /V (value) /Rect [10 10 150 40] /P " + std::to_string(page) +
                          " 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    const auto font = std::to_string(objects.size() + 1);
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects[2] = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + font +
                 " 0 R >> >> >>";
    return objects;
}

std::vector<std::string> PagesObjects(std::size_t pages) {
    std::string kids;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (std::size_t i = 0; i < pages; ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return objects;
}

std::string Numbers(std::size_t count) {
    std::string array = "[";
    for (std::size_t i = 0; i < count; ++i) array += "1 ";
    return array + "]";
}

// A one-page PDF whose page refers to arrays of these many numbers.
std::vector<std::string> ArraysObjects(const std::vector<std::size_t>& sizes) {
    std::string refs;
    std::vector<std::string> arrays;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        refs += std::to_string(i + 4) + " 0 R ";
        arrays.push_back(Numbers(sizes[i]));
    }
    return test::OnePageObjects(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Long [" + refs + "] >>", arrays);
}

// A page whose dictionary reaches the first of links object streams; each
// stream's /Length is an object compressed in the next one, so the PDF
// library reads them one call deeper each (the qpdf program itself ends at
// 20,000 with an 8 MiB stack).
void WriteObjectStreamChain(const fs::path& path, int links) {
    std::string pdf = "%PDF-1.5\n";
    std::vector<std::uint64_t> offsets(static_cast<std::size_t>(2 * links + 5), 0);
    auto add = [&](int number, const std::string& body) {
        offsets[static_cast<std::size_t>(number)] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /X 5 0 R >>");
    // Stream 4 + 2i holds object 5 + 2i: the length of the stream before.
    std::string previous = "42";
    for (int i = 0; i < links; ++i) {
        const auto inner = std::to_string(5 + 2 * i) + " 0 ";
        const auto data = inner + previous;
        const auto length =
            i + 1 < links ? std::to_string(7 + 2 * i) + " 0 R" : std::to_string(data.size());
        add(4 + 2 * i, "<< /Type /ObjStm /N 1 /First " + std::to_string(inner.size()) +
                           " /Length " + length + " >>\nstream\n" + data + "\nendstream");
        previous = std::to_string(data.size());
    }
    // An uncompressed cross-reference stream, the last object: 1 + 5 + 1
    // bytes an entry.
    const int size = 2 * links + 5;
    const auto xref = pdf.size();
    std::string rows;
    auto row = [&](char type, std::uint64_t field) {
        rows += type;
        for (int i = 4; i >= 0; --i) rows += static_cast<char>(field >> (8 * i));
        rows += '\0';
    };
    for (int n = 0; n < size; ++n) {
        if (n >= 5 && n % 2 == 1 && n < size - 1)
            row('\2', static_cast<std::uint64_t>(n - 1));
        else if (n == size - 1)
            row('\1', xref);
        else if (n > 0)
            row('\1', offsets[static_cast<std::size_t>(n)]);
        else
            row('\0', 0);
    }
    pdf += std::to_string(size - 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
           " /W [1 5 1] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" +
           rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

// The text of each page of a merged PDF, white space trimmed.
std::vector<std::string> PageTexts(const fs::path& pdf) {
    std::vector<std::string> pages;
    std::string page;
    for (char c : test::PdfText(pdf)) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else if (c != '\n' && c != '\r') {
            page += c;
        }
    }
    return pages;
}

struct Edition {
    test::TempDir dir;
    std::string before;
    std::string after;
    std::string out;
    Edition()
        : before(test::CopyFixture(dir, "three.pdf", "X_20250308001.pdf").string()),
          after(test::CopyFixture(dir, "rgb.jpg", "X_20250308003.jpg").string()),
          out((dir / "edition.pdf").string()) {}
    std::string Page(const std::vector<std::string>& objects) {
        auto path = (dir / "X_20250308002.pdf").string();
        test::WriteHandMadePdf(path, objects);
        return path;
    }
};

// The merged pages keep what they inherited, their annotations point at the
// merged pages, and every page's text is where it was.
TEST(PdfMergeStructureTest, PagesKeepInheritedAttributesAndAnnotationsAcrossFiles) {
    test::TempDir dir;
    auto first = dir / "first.pdf";
    auto chain = dir / "chain.pdf";
    auto second = dir / "second.pdf";
    test::WriteHandMadePdf(first, InheritingObjects("Alpha one", "Beta one"));
    // Past the 55,000 links that ended the program with an 8 MiB stack (16,000
    // with 2 MiB), within the bound on elements.
    test::WriteHandMadePdf(chain, ChainObjects(60000, "Chained"));
    test::WriteHandMadePdf(second, InheritingObjects("Alpha two", "Beta two"));
    auto out = dir / "edition.pdf";

    auto result = PdfGenerator::GenerateFromFiles({first.string(), chain.string(), second.string()},
                                                  out.string());

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), 5);
    EXPECT_TRUE(result.Refused().empty()) << result.Refused().at(0).reason;
    EXPECT_EQ(test::QpdfCheck(out), 0);
    EXPECT_EQ(PageTexts(out), (std::vector<std::string>{"Alpha one", "Beta one", "Chained",
                                                        "Alpha two", "Beta two"}));

    QPDF merged;
    merged.processFile(out.string().c_str());
    auto pages = QPDFPageDocumentHelper(merged).getAllPages();
    ASSERT_EQ(pages.size(), 5u);
    for (std::size_t at : {0u, 3u}) {
        SCOPED_TRACE("file starting at page " + std::to_string(at + 1));
        auto page = pages[at].getObjectHandle();
        auto next = pages[at + 1].getObjectHandle();
        // Set on the page itself, not left to a node that no longer is above it.
        EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
        EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 300 200 ]");
        EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").getKey("/F1").isDictionary());
        EXPECT_EQ(next.getKey("/Rotate").getIntValue(), 0);
        EXPECT_EQ(next.getKey("/MediaBox").unparse(), "[ 0 0 400 250 ]");
        auto link = page.getKey("/Annots").getArrayItem(0);
        EXPECT_EQ(link.getKey("/P").getObjGen(), page.getObjGen());
        EXPECT_EQ(link.getKey("/Dest").getArrayItem(0).getObjGen(), next.getObjGen());
    }
    // The chain came along whole.
    auto link = pages[2].getObjectHandle().getKey("/Chain");
    std::size_t links = 1;
    while (link.getArrayNItems() == 1) {
        link = link.getArrayItem(0);
        ++links;
    }
    EXPECT_EQ(links, 60000u);
}

// The merge's stack does not depend on its caller's: from a thread of a
// quarter of the 2 MiB a Windows program's main thread has, a reference
// chain, a page tree at the bound and a chain of object streams (which the
// PDF library reads by recursion) merge and count as from any other.
TEST(PdfMergeStructureTest, DeepStructuresMergeWhateverStackTheCallerHas) {
    test::TempDir dir;
    auto chain = dir / "chain.pdf";
    auto tree = dir / "tree.pdf";
    test::WriteHandMadePdf(chain, ChainObjects(60000, "Chained"));
    test::WriteHandMadePdf(tree, DeepTreeObjects(PdfPageTree::kMaxDepth));
    auto streams = dir / "streams.pdf";
    WriteObjectStreamChain(streams, 5000);
    auto out = dir / "edition.pdf";

    PdfGenerateResult result;
    int pages = 0;
    int streamPages = 0;
    KnownStackThread::Run(512 << 10, [&] {
        result = PdfGenerator::GenerateFromFiles({chain.string(), tree.string(), streams.string()},
                                                 out.string());
        pages = PdfGenerator::GetPdfPageCount(out.string());
        streamPages = PdfGenerator::GetPdfPageCount(streams.string());
    });

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(),
              (std::vector<std::string>{chain.string(), tree.string(), streams.string()}));
    EXPECT_TRUE(result.Refused().empty()) << result.Refused().at(0).reason;
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(streamPages, 1);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    EXPECT_EQ(PageTexts(out), (std::vector<std::string>{"Chained", "", ""}));
}

// A leaf of the page tree that is no page (here the catalog, named as its
// own page tree) is what qpdf reads only with a warning: the file goes to
// the repair, and the edition stays one qpdf reads without a word.
TEST(PdfMergeStructureTest, ALeafThatIsNoPageGoesToTheRepair) {
    Edition edition;
    auto page = edition.Page({"<< /Type /Catalog /Pages 1 0 R >>"});
    auto result = PdfGenerator::GenerateFromFiles({edition.before, page}, edition.out);
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{edition.before}));
    EXPECT_EQ(result.TotalPages(), 3);
    EXPECT_EQ(test::QpdfCheck(edition.out), 0);
}

// Points the cross-reference entry of object number at the file's first
// object, so that reading it finds another object there.
void MisplaceObject(const std::string& path, int number) {
    std::string pdf = test::ReadFileBytes(path);
    const auto table = pdf.rfind("\nxref\n") + 1;
    const auto entry = pdf.find('\n', pdf.find('\n', table) + 1) + 1 + 20 * number;
    pdf.replace(entry, 10, "0000000009");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pdf;
}

// The /Size of a PDF's trailer: how many objects its writer numbered.
long long TrailerSize(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return pdf.getTrailer().getKey("/Size").getIntValue();
}

// A page file whose copy fails part-way (its second page's content is not
// where its table says, and the copy reaches it after writing the first
// page) goes to the repair; what the failed copy had written is cut back
// out, so the edition is the one the repaired file makes.
TEST(PdfMergeStructureTest, APageFileThatFailsPartWayIsWrittenOnceAfterItsRepair) {
    Edition edition;
    auto damaged = edition.Page(InheritingObjects("Alpha", "Beta"));
    MisplaceObject(damaged, 7);

    auto result = PdfGenerator::GenerateFromFiles({edition.before, damaged}, edition.out);

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{edition.before, damaged}));
    EXPECT_EQ(test::QpdfCheck(edition.out), 0);
    // The damaged file is now its repaired self: merged again, it makes the
    // edition a copy that never failed makes.
    const auto reference = (edition.dir / "reference.pdf").string();
    ASSERT_TRUE(PdfGenerator::GenerateFromFiles({edition.before, damaged}, reference).Success());
    EXPECT_EQ(PageTexts(edition.out), PageTexts(reference));
    EXPECT_EQ(TrailerSize(edition.out), TrailerSize(reference))
        << "objects written by the failed copy stayed in the edition";
}

// A page whose content stream is larger than any page needs (a hole in the
// file, so it costs no disk), as the edition's last: the stream is copied
// whole in pieces, and the file's text stays on its pages.
TEST(PdfMergeStructureTest, APageFileWithAHugeStreamIsMergedWhole) {
    constexpr std::uint64_t kStreamBytes = (std::uint64_t{128} << 20) + 1;
    Edition edition;
    auto page = (edition.dir / "X_20250308002.pdf").string();
    auto objects = InheritingObjects("Alpha", "Beta");
    objects[3] = "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>";
    test::WriteHandMadePdf(page, objects, kStreamBytes);

    auto result = PdfGenerator::GenerateFromFiles({edition.before, page}, edition.out);

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{edition.before, page}));
    EXPECT_TRUE(result.Refused().empty());
    ASSERT_EQ(result.TotalPages(), 5);
    EXPECT_EQ(test::QpdfCheck(edition.out), 0);
    auto texts = PageTexts(edition.out);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3], "Alpha");
    EXPECT_EQ(texts[4], "");
    QPDF merged;
    merged.processFile(edition.out.c_str());
    auto last = QPDFPageDocumentHelper(merged).getAllPages().back().getObjectHandle();
    EXPECT_EQ(last.getKey("/Contents").getDict().getKey("/Length").getIntValue(),
              static_cast<long long>(kStreamBytes));
}

// Fields of one name, one on each page of several files: each keeps its
// widget and gets a name of its own, as the form needs.
TEST(PdfMergeStructureTest, FormFieldsSharingANameGetDistinctNames) {
    test::TempDir dir;
    constexpr int kPages = 300;
    constexpr int kFiles = 3;
    std::vector<std::string> inputs;
    for (int i = 0; i < kFiles; ++i) {
        inputs.push_back((dir / ("form" + std::to_string(i) + ".pdf")).string());
        test::WriteHandMadePdf(inputs.back(), FormObjects(kPages, "name"));
    }
    auto out = dir / "edition.pdf";

    auto result = PdfGenerator::GenerateFromFiles(inputs, out.string());

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.TotalPages(), kPages * kFiles);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    QPDF merged;
    merged.processFile(out.string().c_str());
    auto form = merged.getRoot().getKey("/AcroForm");
    // The font the fields' default appearance names comes along.
    EXPECT_EQ(form.getKey("/DR").getKey("/Font").getKey("/Helv").getKey("/BaseFont").unparse(),
              "/Helvetica");
    auto fields = form.getKey("/Fields");
    ASSERT_EQ(fields.getArrayNItems(), kPages * kFiles);
    auto pages = QPDFPageDocumentHelper(merged).getAllPages();
    std::set<std::string> names;
    for (int i = 0; i < kPages * kFiles; ++i) {
        auto field = fields.getArrayItem(i);
        names.insert(field.getKey("/T").getUTF8Value());
        EXPECT_EQ(field.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
        auto widget = pages.at(static_cast<std::size_t>(i))
                          .getObjectHandle()
                          .getKey("/Annots")
                          .getArrayItem(0);
        ASSERT_EQ(widget.getObjGen(), field.getObjGen()) << "page " << i + 1;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kPages * kFiles));
    EXPECT_EQ(names.count("name"), 1u);
    EXPECT_EQ(names.count("name+1"), 1u);
    EXPECT_EQ(names.count("name+" + std::to_string(kPages * kFiles - 1)), 1u);
}

struct BoundCase {
    const char* name;
    std::function<std::string(Edition&)> make;
    const char* refusal;  // nullptr: merged
};

void RunBoundCases(const std::vector<BoundCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edition edition;
        auto page = c.make(edition);
        auto result =
            PdfGenerator::GenerateFromFiles({edition.before, page, edition.after}, edition.out);
        ASSERT_TRUE(result.Success());
        EXPECT_EQ(test::QpdfCheck(edition.out), 0);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(result.Refused().empty()) << result.Refused().at(0).reason;
            EXPECT_EQ(result.MergedFiles(),
                      (std::vector<std::string>{edition.before, page, edition.after}));
        } else {
            EXPECT_EQ(result.MergedFiles(),
                      (std::vector<std::string>{edition.before, edition.after}));
            ASSERT_EQ(result.Refused().size(), 1u);
            EXPECT_EQ(result.Refused()[0].path, page);
            EXPECT_EQ(result.Refused()[0].reason, c.refusal);
            EXPECT_EQ(result.TotalPages(), 4);
        }
    }
}

TEST(PdfMergeStructureTest, PageTreeDepthBound) {
    constexpr auto kDepth = PdfPageTree::kMaxDepth;
    // 5,000 levels ended the program inside the PDF library's walk.
    RunBoundCases({
        {"page tree of kMaxDepth levels",
         [](Edition& e) { return e.Page(DeepTreeObjects(kDepth)); }, nullptr},
        {"page tree one level deeper than kMaxDepth",
         [](Edition& e) { return e.Page(DeepTreeObjects(kDepth + 1)); },
         "PDF page tree deeper than 256 levels"},
        {"page tree of 5000 levels", [](Edition& e) { return e.Page(DeepTreeObjects(5000)); },
         "PDF page tree deeper than 256 levels"},
    });
}

TEST(PdfMergeStructureTest, PagesPerFileBound) {
    constexpr auto kPages = PdfGenerator::kMaxPagesPerFile;
    RunBoundCases({
        {"kMaxPagesPerFile pages", [](Edition& e) { return e.Page(PagesObjects(kPages)); },
         nullptr},
        {"one page more than kMaxPagesPerFile",
         [](Edition& e) { return e.Page(PagesObjects(kPages + 1)); },
         "PDF with more than 10000 pages"},
    });
}

TEST(PdfMergeStructureTest, SyntaxBounds) {
    constexpr auto kContainer = static_cast<std::size_t>(PdfGenerator::kMaxPdfContainerElements);
    // Three arrays, each within the bound on one array. The file around them
    // holds this many elements: its objects' numbers, keywords, names,
    // brackets and references, and its trailer.
    constexpr std::size_t kAround = 89;
    constexpr auto kRest = static_cast<std::size_t>(PdfGenerator::kMaxPdfElements) - kAround;
    const char* tooMuch =
        "PDF too large to parse (over 600000 elements, or 262144 in one array or dictionary)";
    RunBoundCases({
        {"an array of kMaxPdfContainerElements numbers",
         [](Edition& e) { return e.Page(ArraysObjects({kContainer})); }, nullptr},
        {"an array of one number more than kMaxPdfContainerElements",
         [](Edition& e) { return e.Page(ArraysObjects({kContainer + 1})); }, tooMuch},
        {"kMaxPdfElements elements in the file",
         [](Edition& e) {
             return e.Page(ArraysObjects({kRest / 3, kRest / 3, kRest - kRest / 3 * 2}));
         },
         nullptr},
        {"one element more than kMaxPdfElements",
         [](Edition& e) {
             return e.Page(ArraysObjects({kRest / 3, kRest / 3, kRest - kRest / 3 * 2 + 1}));
         },
         tooMuch},
    });
}

TEST(PdfMergeStructureTest, DeclaredObjectsBound) {
    constexpr auto kObjects = PdfGenerator::kMaxPdfObjects;
    auto declaring = [](std::uint64_t objects) {
        return [objects](Edition& e) {
            auto path = (e.dir / "X_20250308002.pdf").string();
            test::WritePdfDeclaringObjects(path, objects);
            return path;
        };
    };
    RunBoundCases({
        {"kMaxPdfObjects objects declared", declaring(kObjects), nullptr},
        {"one object more than kMaxPdfObjects declared", declaring(kObjects + 1),
         "PDF with more than 500000 objects"},
    });
}

}  // namespace
}  // namespace qv::platform
