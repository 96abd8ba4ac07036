// The page merge as a whole process, for bench/pdf_merge/run.
//
//   qv_bench_pdf_merge page <out.pdf>                writes one newspaper-like PDF page
//   qv_bench_pdf_merge pages <folder> <count>        writes an edition's page PDFs of
//                                                    several kinds, p001.pdf on
//   qv_bench_pdf_merge merge <out.pdf> <input>...    merges with PdfGenerator

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/PdfGenerator.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PdfGenerator;

// Merges the inputs as the program does; fails unless every page made it.
int Merge(const fs::path& output, const std::vector<std::string>& inputs) {
    // Each input is counted as one page, as the pages mode writes them. A merge that succeeds but
    // drops a page still fails here.
    const auto result = PdfGenerator::GenerateFromFiles(inputs, output.string());
    if (!result.Success() || result.TotalPages() != static_cast<int>(inputs.size())) {
        std::fprintf(stderr, "merged %d of %zu pages\n", result.TotalPages(), inputs.size());
        return 1;
    }
    return 0;
}

// A page like a newspaper's: text in three fonts, drawn rules, a photo and
// links, so copying it exercises fonts, images, content and annotations.
int WritePage(const fs::path& out) {
    QPDF pdf;
    pdf.emptyPDF();
    // Nine-point F1, 11-point leading, starting at 36,800. Each ' operator moves to the next line
    // and shows its string.
    std::string content = "BT /F1 9 Tf 11 TL 36 800 Td\n";
    for (int line = 0; line < 600; ++line) {
        content += "(Line " + std::to_string(line) +
                   " of the edition page: the quick brown fox jumps over the lazy dog.) '\n";
        if (line % 60 == 59) content += "/F" + std::to_string(line / 60 % 3 + 1) + " 9 Tf\n";
    }
    content += "ET\n";
    // 200 horizontal rules from x 36 to 559, at y 40, 44, and so on up to 836.
    for (int rule = 0; rule < 200; ++rule)
        content += "36 " + std::to_string(40 + rule * 4) + " m 559 " +
                   std::to_string(40 + rule * 4) + " l S\n";
    // Draws Im1 scaled to 200 by 150 points with its corner at 360,600.
    content += "q 200 0 0 150 360 600 cm /Im1 Do Q\n";

    auto fonts = QPDFObjectHandle::newDictionary();
    const char* names[] = {"/Helvetica", "/Times-Roman", "/Courier"};
    for (int i = 0; i < 3; ++i) {
        auto font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont " +
                                            std::string(names[i]) + " >>");
        fonts.replaceKey("/F" + std::to_string(i + 1), pdf.makeIndirectObject(font));
    }
    // Three bytes per pixel, 400 by 300 pixels, 360,000 bytes, matching the DeviceRGB 8-bit
    // dictionary below.
    std::string pixels;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) pixels += {char(x), char(y), char(x ^ y)};
    auto image = pdf.newStream(pixels);
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(400));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(300));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));

    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/Im1", image);
    auto annots = QPDFObjectHandle::newArray();
    // Twenty link annotations at y 100, 130, and so on up to 670, each to its own address.
    for (int i = 0; i < 20; ++i) {
        auto y = std::to_string(100 + i * 30);
        annots.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [36 " + y + " 200 " + y +
            "] /A << /S /URI /URI (https://example.org/article/" + std::to_string(i) + ") >> >>")));
    }
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    page.replaceKey("/Annots", annots);
    // false appends the page at the end rather than placing it first.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, out.c_str());
    writer.write();
    return 0;
}

// Deterministic noise, so that every page file differs and photos do not
// compress to nothing.
class Noise {
  public:
    // Scales the seed so that neighbouring page numbers start far apart. Next is a linear
    // congruential step that wraps mod 2^32, and it returns the top 24 bits.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

  private:
    std::uint32_t state_;
};

QPDFObjectHandle Parse(const std::string& text) {
    return QPDFObjectHandle::parse(text);
}

// A text font as a newspaper embeds it: widths of every code and a
// ToUnicode map.
QPDFObjectHandle NewsFont(QPDF& pdf, int index, Noise& noise) {
    // Each call draws 256 noise values, so fonts differ per page and per index. The base name
    // repeats every five indexes.
    static const char* kBase[] = {"/Helvetica", "/Times-Roman", "/Courier", "/Helvetica-Bold",
                                  "/Times-Bold"};
    std::string widths = "[";
    // One width of 400 to 699 for each of the 256 codes, matching FirstChar 0 and LastChar 255.
    for (int code = 0; code < 256; ++code) widths += std::to_string(400 + noise.Next() % 300) + " ";
    widths += "]";
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /F" +
                       std::to_string(index) +
                       " def 1 begincodespacerange <00> <FF> endcodespacerange\n";
    // Two blocks of 100 codes each, 32–131 and 132–231, each mapped to the same number as its
    // Unicode value.
    for (int block = 0; block < 2; ++block) {
        cmap += "100 beginbfchar\n";
        for (int code = 32 + block * 100; code < 132 + block * 100; ++code) {
            char line[32];
            std::snprintf(line, sizeof line, "<%02X> <%04X>\n", code, code);
            cmap += line;
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    auto descriptor = pdf.makeIndirectObject(
        Parse("<< /Type /FontDescriptor /FontName " + std::string(kBase[index % 5]) +
              " /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 /Descent -207"
              " /CapHeight 718 /StemV 88 >>"));
    auto font = Parse("<< /Type /Font /Subtype /Type1 /BaseFont " + std::string(kBase[index % 5]) +
                      " /FirstChar 0 /LastChar 255 /Encoding /WinAnsiEncoding >>");
    font.replaceKey("/Widths", pdf.makeIndirectObject(Parse(widths)));
    font.replaceKey("/FontDescriptor", descriptor);
    font.replaceKey("/ToUnicode", pdf.newStream(cmap));
    return pdf.makeIndirectObject(font);
}

// Reserves width × height × 3 bytes; 700 by 500 is 1,050,000. Each pixel draws one noise value,
// whose bits 0–4, 5–9 and 10–13 offset the three channels.
QPDFObjectHandle Photo(QPDF& pdf, int width, int height, Noise& noise) {
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto n = noise.Next();
            pixels += {char((x + (n & 31)) & 255), char((y + (n >> 5 & 31)) & 255),
                       char((x ^ y) + (n >> 10 & 15))};
        }
    auto image = pdf.newStream(pixels);
    auto dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return image;
}

// Places links in columns of 25. For example, i = 60 gives y = 40 + 10·30 = 340 and x = 36 + 2·60
// = 156. Both corners of the rectangle are the same point.
QPDFObjectHandle Link(QPDF& pdf, int i, int page) {
    auto y = std::to_string(40 + (i % 25) * 30);
    auto x = std::to_string(36 + (i / 25) * 60);
    return pdf.makeIndirectObject(
        Parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + x + " " + y + " " + x +
              " " + y + "] /A << /S /URI /URI (https://example.org/p" + std::to_string(page) +
              "/a" + std::to_string(i) + ") >> >>"));
}

enum class Kind { Text, Photo, Ad, Form, Encrypted };

// One page file of an edition, page number page (1-based), of a kind chosen
// by its number: mostly text pages, then photo, advertisement, form and
// encrypted pages. Each page's text names the page, so that a merge that
// mixes pages up shows in the text of its pages.
int WriteEditionPage(const fs::path& out, int page) {
    // Pages repeat this pattern every eight. For example, page 11 gives (11 − 1) % 8 = 2, a photo
    // page.
    static const Kind kCycle[] = {Kind::Text, Kind::Text, Kind::Photo, Kind::Text,
                                  Kind::Ad,   Kind::Text, Kind::Form,  Kind::Encrypted};
    const Kind kind = kCycle[(page - 1) % 8];
    // Seeding with the page number makes each page's bytes the same on every run but different
    // from other pages.
    Noise noise(static_cast<std::uint32_t>(page));
    QPDF pdf;
    pdf.emptyPDF();
    auto fonts = QPDFObjectHandle::newDictionary();
    // Photo and advertisement pages carry 3 fonts and the others 25. Form pages therefore always
    // have the F0 their fields name.
    const int fontCount = kind == Kind::Photo || kind == Kind::Ad ? 3 : 25;
    for (int i = 0; i < fontCount; ++i)
        fonts.replaceKey("/F" + std::to_string(i), NewsFont(pdf, i, noise));
    std::string content = "BT 11 TL 36 806 Td\n";
    // Text and encrypted pages get 70 lines and the others 12. Lines cycle through the fonts by
    // line % fontCount.
    const int lines = kind == Kind::Text || kind == Kind::Encrypted ? 70 : 12;
    for (int line = 0; line < lines; ++line) {
        content += "/F" + std::to_string(line % fontCount) + " 9 Tf (Page " + std::to_string(page) +
                   " line " + std::to_string(line) + " word" +
                   std::to_string(noise.Next() % 100000) + " of the edition) '\n";
    }
    content += "ET\n";
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    auto annots = QPDFObjectHandle::newArray();
    if (kind == Kind::Photo || kind == Kind::Ad) {
        auto xobjects = QPDFObjectHandle::newDictionary();
        // A 700 by 500 photo drawn at 500 by 360 points.
        xobjects.replaceKey("/Im1", Photo(pdf, 700, 500, noise));
        resources.replaceKey("/XObject", xobjects);
        content += "q 500 0 0 360 48 40 cm /Im1 Do Q\n";
    }
    // 150 links on advertisement pages, 60 on text pages, and 10 on the rest.
    const int links = kind == Kind::Ad ? 150 : kind == Kind::Text ? 60 : 10;
    for (int i = 0; i < links; ++i) annots.appendItem(Link(pdf, i, page));
    if (kind == Kind::Form) {
        // The four text fields go after the links in the same array.
        for (int i = 0; i < 4; ++i) {
            auto y = std::to_string(100 + i * 40);
            annots.appendItem(pdf.makeIndirectObject(
                Parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (reply" + std::to_string(i) +
                      ") /V (Answer) /DA (/F0 10 Tf 0 g) /Rect [300 " + y + " 500 " + y + "] >>")));
        }
    }
    auto pageObject = Parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
    pageObject.replaceKey("/Resources", resources);
    pageObject.replaceKey("/Contents", pdf.newStream(content));
    pageObject.replaceKey("/Annots", annots);
    // The page is made indirect before it is added, so each widget's /P below refers to the same
    // page object.
    pageObject = pdf.makeIndirectObject(pageObject);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pageObject), false);
    if (kind == Kind::Form) {
        auto fields = QPDFObjectHandle::newArray();
        // Starting at links skips the link annotations, so only the four widgets become form
        // fields.
        for (int i = links; i < annots.getArrayNItems(); ++i) {
            auto widget = annots.getArrayItem(i);
            widget.replaceKey("/P", pageObject);
            fields.appendItem(widget);
        }
        auto form = QPDFObjectHandle::newDictionary();
        form.replaceKey("/Fields", fields);
        form.replaceKey("/DA", QPDFObjectHandle::newString("/F0 10 Tf 0 g"));
        pdf.getRoot().replaceKey("/AcroForm", form);
    }
    QPDFWriter writer(pdf, out.string().c_str());
    writer.setStaticID(true);  // the same files on every run
    writer.setCompressStreams(true);
    // Sets R6 encryption with an empty user password and the owner password "owner", with all
    // permission flags true and full printing allowed.
    if (kind == Kind::Encrypted)
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
    writer.write();
    return 0;
}

// Creates the folder first and names pages p001.pdf on; numbers above 999 get four digits. A count
// of zero or less writes nothing and returns 0.
int WriteEditionPages(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int page = 1; page <= count; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.pdf", page);
        if (WriteEditionPage(folder / name, page) != 0) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "page") return WritePage(argv[2]);
    if (argc == 4 && mode == "pages") return WriteEditionPages(argv[2], std::stoi(argv[3]));
    if (argc >= 4 && mode == "merge") {
        return Merge(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    std::fprintf(stderr,
                 "usage: %s page <out.pdf> | pages <folder> <count> | merge <out.pdf> <input>...\n",
                 argv[0]);
    // Exits with 64 when the arguments match no mode.
    return 64;
}
