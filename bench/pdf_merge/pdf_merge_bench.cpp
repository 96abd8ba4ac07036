// The page merge as a whole process, for bench/pdf_merge/run.
//
//   qv_bench_pdf_merge page <out.pdf>                writes one newspaper-like PDF page
//   qv_bench_pdf_merge merge <out.pdf> <input>...    merges with PdfGenerator

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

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
    std::string content = "BT /F1 9 Tf 11 TL 36 800 Td\n";
    for (int line = 0; line < 600; ++line) {
        content += "(Line " + std::to_string(line) +
                   " of the edition page: the quick brown fox jumps over the lazy dog.) '\n";
        if (line % 60 == 59) content += "/F" + std::to_string(line / 60 % 3 + 1) + " 9 Tf\n";
    }
    content += "ET\n";
    for (int rule = 0; rule < 200; ++rule)
        content += "36 " + std::to_string(40 + rule * 4) + " m 559 " +
                   std::to_string(40 + rule * 4) + " l S\n";
    content += "q 200 0 0 150 360 600 cm /Im1 Do Q\n";

    auto fonts = QPDFObjectHandle::newDictionary();
    const char* names[] = {"/Helvetica", "/Times-Roman", "/Courier"};
    for (int i = 0; i < 3; ++i) {
        auto font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont " +
                                            std::string(names[i]) + " >>");
        fonts.replaceKey("/F" + std::to_string(i + 1), pdf.makeIndirectObject(font));
    }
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
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, out.c_str());
    writer.write();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "page") return WritePage(argv[2]);
    if (argc >= 4 && mode == "merge") {
        return Merge(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    std::fprintf(stderr, "usage: %s page <out.pdf> | merge <out.pdf> <input>...\n", argv[0]);
    return 64;
}
