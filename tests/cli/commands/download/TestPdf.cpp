/*
 * Builds minimal PDFs in memory and inspects PDF files with external tools. PdfFromObjects numbers
 * the given objects from 1, notes each one's byte offset, then writes a cross-reference table and
 * a trailer naming object 1 as the root. OnePagePdf supplies the five objects of a single page
 * that shows its text in Helvetica. QpdfPageCount and PdfText run qpdf and pdftotext through
 * RunTool on a file.
 */
#include "cli/commands/download/TestPdf.h"

#include <sstream>
#include <vector>

#include "base/Text.h"
#include "support/ExternalTool.h"

namespace qv::cli::test {

std::string PdfFromObjects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const auto xref = pdf.size();
    // The table begins with the free entry for object 0, so it has one entry more than there are
    // objects, and the trailer's Size matches that count.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets)
        pdf += base::FormatInteger(static_cast<long long>(offset), 10) + " 00000 n \n";
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string OnePagePdf(const std::string& text) {
    // The text goes into a literal string unescaped, so parentheses or backslashes in it would
    // change the content stream.
    const std::string content = "BT /F1 12 Tf 10 100 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    return PdfFromObjects(objects);
}

// Checked with qpdf's and poppler's own programs (under wine, those of the
// Linux machine).
int QpdfPageCount(const std::filesystem::path& pdf) {
    auto result = qv::test::RunTool({"qpdf", "--show-npages", qv::test::ToolPath(pdf)});
    // -1 means failure: a non-zero exit, or output that is not a number.
    if (result.exitCode != 0) return -1;
    return static_cast<int>(base::ParseInteger(base::Trim(result.output)).value_or(-1));
}

std::string PdfText(const std::filesystem::path& pdf) {
    auto result = qv::test::RunTool({"pdftotext", "-layout", qv::test::ToolPath(pdf), "-"});
    // Pages end in form feeds; keep one line per page.
    std::string text;
    std::istringstream in(result.output);
    std::string line;
    // Splitting on form feeds and dropping pages that trim to nothing keeps the trailing form feed
    // from adding an empty line.
    while (std::getline(in, line, '\f')) {
        auto trimmed = base::Trim(line);
        if (!trimmed.empty()) text += std::string(trimmed) + "\n";
    }
    return text;
}

}  // namespace qv::cli::test
