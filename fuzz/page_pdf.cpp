// libFuzzer target: merging one page file of any bytes into an edition, the
// repair included (with a short time limit, so that a file that hangs qpdf's
// recovering reader ends as a skipped page rather than a timeout). Bytes
// with a PDF header near the start are merged as a PDF, any others as an
// image (the image readers go by content, not by name). The merge never
// throws here; either nothing is written and nothing listed, or the page
// file is listed and the edition reads back strictly with as many pages as
// reported, each a page dictionary; a refused file is never listed.
#include <qpdf/QPDF.hh>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "FuzzInput.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfRepair.h"

namespace {

using qv::platform::PdfGenerator;
using qv::platform::PdfRepair;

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
    return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto limit = PdfRepair::SetTimeLimitForTests(std::chrono::seconds(2));
    (void)limit;
    const auto bytes = qv::fuzz::AsText(data, size);
    const bool pdf = bytes.substr(0, 1024).find("%PDF") != std::string_view::npos;
    const auto page =
        qv::fuzz::ProcessTempDir::WriteFile(pdf ? "X_20250308001.pdf" : "X_20250308001.png", bytes);
    const auto out = (qv::fuzz::ProcessTempDir::Path() / "X_20250308.pdf").string();
    std::error_code ec;
    std::filesystem::remove(out, ec);

    auto result = PdfGenerator::GenerateFromFiles({page}, out);
    if (!result.Refused().empty() &&
        (result.Refused().size() != 1 || result.Success() || result.Refused()[0].reason.empty()))
        __builtin_trap();
    if (!result.Success()) {
        if (!result.MergedFiles().empty() || std::filesystem::exists(out)) __builtin_trap();
        return 0;
    }
    if (result.MergedFiles().size() != 1 || result.MergedFiles()[0] != page) __builtin_trap();
    if (result.TotalPages() < 1 || PagesReadBack(out) != result.TotalPages()) __builtin_trap();
    return 0;
}
