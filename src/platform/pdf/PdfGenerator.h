#pragma once

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/PdfGenerateResult.h"
#include "platform/pdf/PdfPageCopy.h"

namespace qv::platform {

// Merges an edition's page files (PDFs and raster images) into one PDF, and
// counts the pages of an existing one.
class PdfGenerator {
  public:
    // The largest page file the merge reads, in bytes (1 GiB, inclusive):
    // each page file is held whole while the edition is built. A larger one
    // is skipped unread, like an unreadable one.
    static constexpr std::uint64_t kMaxPageFileBytes = std::uint64_t{1} << 30;

    // Files that are missing, unsupported, unreadable or larger than
    // kMaxPageFileBytes are skipped silently.
    // Throws only when the output folder cannot be created. The output is
    // written beside outputPath and moved into place whole.
    static PdfGenerateResult GenerateFromFiles(const std::vector<std::string>& inputFiles,
                                               const std::string& outputPath);

    // 0 when the file is no readable PDF; may repair a damaged one in place.
    static int GetPdfPageCount(const std::string& pdfPath) noexcept;

    // For an extension already lower-cased, dot included.
    static bool IsSupportedImageExtension(std::string_view extension) noexcept;

    // What the Creator entry of a merged PDF says: the PDF library and its
    // version.
    static std::string CreatorName();

  private:
    static bool ImportPdfPages(const std::string& path, QPDF& outputDocument, int& totalPages,
                               PDFVersion& minimumVersion, PdfPageCopy::Warnings warnings) noexcept;
    static bool DrawImagePage(const std::string& path, QPDF& outputDocument, int& totalPages,
                              PDFVersion& minimumVersion) noexcept;
    static bool Save(QPDF& outputDocument, const PDFVersion& minimumVersion,
                     const std::string& outputPath) noexcept;
};

}  // namespace qv::platform
