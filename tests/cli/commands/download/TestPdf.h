#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::cli::test {

// A PDF of these objects, numbered from 1, the first the catalog, with a
// cross-reference table.
std::string PdfFromObjects(const std::vector<std::string>& objects);

// A one-page PDF (200 x 200 points) showing text in Helvetica.
std::string OnePagePdf(const std::string& text);

// The page count as qpdf reads it; -1 when qpdf refuses the file.
int QpdfPageCount(const std::filesystem::path& pdf);

// The text of every page as pdftotext extracts it, one line per page.
std::string PdfText(const std::filesystem::path& pdf);

}  // namespace qv::cli::test
