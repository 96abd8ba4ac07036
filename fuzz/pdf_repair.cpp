// libFuzzer target: the repair alone, on a page PDF of any bytes (each input
// costs the repair's child process). A repair either leaves the file as it
// was, or replaces it with one that reads back strictly with at least one
// page, each a page dictionary.
#include <qpdf/QPDF.hh>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzInput.h"
#include "platform/pdf/PdfRepair.h"

namespace {

using qv::platform::PdfRepair;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto limit = PdfRepair::SetTimeLimitForTests(std::chrono::seconds(2));
    (void)limit;
    const auto bytes = qv::fuzz::AsText(data, size);
    const auto page = qv::fuzz::ProcessTempDir::WriteFile("X_20250308001.pdf", bytes);
    if (!PdfRepair::TryRepairInPlace(page)) {
        if (ReadAll(page) != bytes) __builtin_trap();
        return 0;
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(page.c_str());
    auto pages = pdf.getAllPages();
    if (pages.empty()) __builtin_trap();
    for (auto& p : pages)
        if (!p.isDictionary()) __builtin_trap();
    return 0;
}
