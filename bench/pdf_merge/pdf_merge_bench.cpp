// Merges page files with PdfGenerator and with the command-line tools that
// do the same job (qpdf for PDF pages, img2pdf for images), each run in a
// child process, and reports wall time, output size and peak memory.
//
//   qv_bench_pdf_merge page <out.pdf>   writes one newspaper-like PDF page
//   qv_bench_pdf_merge compare <work>   work/pdf, work/jpg, work/png hold the inputs

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/pdf/PdfGenerator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qv::platform::PdfGenerator;

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
    std::uintmax_t outputBytes = 0;
};

Measure Wait(pid_t pid, std::chrono::steady_clock::time_point start, const fs::path& output) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKiB = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(output);
    if (m.ok) m.outputBytes = fs::file_size(output);
    return m;
}

Measure RunTool(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return Wait(pid, start, output);
}

Measure RunOurs(const std::vector<std::string>& inputs, const fs::path& output, int pages) {
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        auto result = PdfGenerator::GenerateFromFiles(inputs, output.string());
        ::_exit(result.Success() && result.TotalPages() == pages ? 0 : 1);
    }
    return Wait(pid, start, output);
}

std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::uintmax_t TotalSize(const std::vector<std::string>& files) {
    std::uintmax_t total = 0;
    for (const auto& f : files) total += fs::file_size(f);
    return total;
}

void Row(const char* who, const Measure& m) {
    std::printf("  %-28s %8.3f s %10.1f MiB out %8.1f MiB peak RSS%s\n", who, m.seconds,
                m.outputBytes / 1048576.0, m.peakKiB / 1024.0, m.ok ? "" : "  FAILED");
}

bool Verdict(const char* text, bool met) {
    std::printf("  target: %-58s %s\n", text, met ? "met" : "NOT MET");
    return met;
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

int Compare(const fs::path& work) {
    auto pdfs = Files(work / "pdf");
    auto jpgs = Files(work / "jpg");
    auto pngs = Files(work / "png");
    bool all = true;

    std::printf("PDF pages: %zu one-page PDFs (%.1f MiB)\n", pdfs.size(),
                TotalSize(pdfs) / 1048576.0);
    auto oursPdf = RunOurs(pdfs, work / "ours-pdf.pdf", static_cast<int>(pdfs.size()));
    std::vector<std::string> qpdf = {"qpdf", "--empty", "--pages"};
    qpdf.insert(qpdf.end(), pdfs.begin(), pdfs.end());
    qpdf.insert(qpdf.end(), {"--", (work / "qpdf.pdf").string()});
    auto qpdfCli = RunTool(qpdf, work / "qpdf.pdf");
    Row("PdfGenerator", oursPdf);
    Row("qpdf --empty --pages", qpdfCli);
    all &= Verdict("time at most that of qpdf", oursPdf.ok && oursPdf.seconds <= qpdfCli.seconds);

    auto jpgBytes = TotalSize(jpgs);
    std::printf("JPEG pages: %zu A4 pages at 300 dpi (%.1f MiB of JPEG)\n", jpgs.size(),
                jpgBytes / 1048576.0);
    auto oursJpg = RunOurs(jpgs, work / "ours-jpg.pdf", static_cast<int>(jpgs.size()));
    std::vector<std::string> img2pdf = {"img2pdf", "-o", (work / "img2pdf-jpg.pdf").string()};
    img2pdf.insert(img2pdf.end(), jpgs.begin(), jpgs.end());
    auto img2pdfJpg = RunTool(img2pdf, work / "img2pdf-jpg.pdf");
    Row("PdfGenerator", oursJpg);
    Row("img2pdf", img2pdfJpg);
    std::printf("  speed-up %.2fx, output %.3f%% over the JPEG files\n",
                img2pdfJpg.seconds / oursJpg.seconds,
                100.0 * (static_cast<double>(oursJpg.outputBytes) - jpgBytes) / jpgBytes);
    all &= Verdict("at least twice as fast as img2pdf",
                   oursJpg.ok && img2pdfJpg.seconds >= 2 * oursJpg.seconds);
    all &= Verdict("output at most 1% over the JPEG files",
                   oursJpg.ok && oursJpg.outputBytes <= jpgBytes * 1.01);

    std::printf("PNG pages: %zu A4 pages at 300 dpi (%.1f MiB of PNG)\n", pngs.size(),
                TotalSize(pngs) / 1048576.0);
    auto oursPng = RunOurs(pngs, work / "ours-png.pdf", static_cast<int>(pngs.size()));
    img2pdf = {"img2pdf", "-o", (work / "img2pdf-png.pdf").string()};
    img2pdf.insert(img2pdf.end(), pngs.begin(), pngs.end());
    auto img2pdfPng = RunTool(img2pdf, work / "img2pdf-png.pdf");
    Row("PdfGenerator", oursPng);
    Row("img2pdf", img2pdfPng);
    all &= Verdict("no slower than img2pdf", oursPng.ok && oursPng.seconds <= img2pdfPng.seconds);
    return all ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "page") return WritePage(argv[2]);
    if (argc == 3 && mode == "compare") return Compare(argv[2]);
    std::fprintf(stderr, "usage: %s page <out.pdf> | compare <work>\n", argv[0]);
    return 64;
}
