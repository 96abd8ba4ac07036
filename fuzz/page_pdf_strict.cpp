// libFuzzer target: one page PDF of any bytes merged strictly, as the merge
// first tries every PDF page file, with no repair (so no child process per
// input: this runs at the merge's own speed). Either the file is refused or
// not read, and the unit leaves no page behind, or its pages are written
// and the finished edition reads back strictly with as many pages, each a
// page dictionary. Catches the merge's own faults: a crash, a recursion on
// what the file holds, memory or time out of proportion to its size.
#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PdfFieldNames.h"
#include "platform/pdf/PdfMergeWriter.h"
#include "platform/pdf/PdfPageImport.h"

namespace {

using namespace qv::platform;

int PagesReadBack(const std::string& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(path.c_str());
    int pages = 0;
    for (auto page : pdf.getAllPages()) {
        if (!page.isDictionary()) __builtin_trap();
        ++pages;
    }
    if (pdf.anyWarnings()) __builtin_trap();
    return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto page =
        qv::fuzz::ProcessTempDir::WriteFile("X_20250308001.pdf", qv::fuzz::AsText(data, size));
    const auto out = (qv::fuzz::ProcessTempDir::Path() / "X_20250308.pdf").string();
    FILE* file = std::fopen(out.c_str(), "wb+");
    if (file == nullptr) __builtin_trap();

    auto reader = std::make_shared<PageFileReader>();
    PdfMergeWriter writer(file);
    PdfFieldNames names;
    PdfPageImport import(reader);
    bool added = false;
    try {
        added = import.Append(page, writer, names, PdfPageImport::Strictness::Strict);
    } catch (const PageFileRefusal& refusal) {
        if (std::string(refusal.what()).empty()) __builtin_trap();
    }
    reader->Close();
    if (added != (writer.TotalPages() > 0)) __builtin_trap();
    if (!added) {
        std::fclose(file);
        return 0;
    }
    writer.Finish("fuzz", "0123456789abcdef");
    if (std::fclose(file) != 0) __builtin_trap();
    if (PagesReadBack(out) != writer.TotalPages()) __builtin_trap();
    return 0;
}
