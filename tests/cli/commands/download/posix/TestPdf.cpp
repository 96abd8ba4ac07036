#include "cli/commands/download/TestPdf.h"

#include <sstream>

#include "base/Text.h"
#include "support/ExternalTool.h"

// Checked with qpdf's and poppler's own programs.
namespace qv::cli::test {

int QpdfPageCount(const std::filesystem::path& pdf) {
    auto result = qv::test::RunTool({"qpdf", "--show-npages", pdf.string()});
    if (result.exitCode != 0) return -1;
    return static_cast<int>(base::ParseInteger(base::Trim(result.output)).value_or(-1));
}

std::string PdfText(const std::filesystem::path& pdf) {
    auto result = qv::test::RunTool({"pdftotext", "-layout", pdf.string(), "-"});
    // Pages end in form feeds; keep one line per page.
    std::string text;
    std::istringstream in(result.output);
    std::string line;
    while (std::getline(in, line, '\f')) {
        auto trimmed = base::Trim(line);
        if (!trimmed.empty()) text += std::string(trimmed) + "\n";
    }
    return text;
}

}  // namespace qv::cli::test
