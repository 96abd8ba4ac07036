#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfFieldNames.h"
#include "platform/pdf/PdfGenerateResult.h"
#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PdfMergeWriter.h"

namespace qv::platform {

// Merges an edition's page files (PDFs and raster images) into one PDF, and
// counts the pages of an existing one.
class PdfGenerator {
  public:
    // The largest page file the merge reads, in bytes (1 GiB, inclusive). A
    // larger one is skipped unread, like an unreadable one.
    static constexpr std::uint64_t kMaxPageFileBytes = std::uint64_t{1} << 30;
    // The pages one PDF page file may bring: an edition of several hundred
    // pages fits many times over. The page list of one file is held while
    // it is copied.
    static constexpr std::size_t kMaxPagesPerFile = 10000;
    // The objects one PDF page file may declare in its cross-reference
    // sections: the PDF library reads them all (some hundreds of bytes of
    // memory each) before the first page. A newspaper's page has a few
    // thousand, a whole edition in one file rarely 100,000.
    static constexpr std::uint64_t kMaxPdfObjects = 500000;
    // The syntax elements (numbers, names, strings, brackets) of one PDF
    // page file outside its stream data, object streams' decoded contents
    // included: the PDF library turns each into an object of some hundred
    // bytes, taking microseconds for each. A newspaper's page has tens of
    // thousands.
    static constexpr std::uint64_t kMaxPdfElements = 600000;
    // The elements of one array or dictionary: a page's longest (a font's
    // widths, its annotations) has hundreds or thousands.
    static constexpr std::uint64_t kMaxPdfContainerElements = 262144;
    // The decoded contents of one PDF page file's object streams, in bytes.
    static constexpr std::uint64_t kMaxObjectStreamBytes = std::uint64_t{256} << 20;
    // The stack of the thread the merge and the page count run on: what the
    // PDF library still walks by recursion (a chain of object streams, each
    // one's length in the next) needs far less within the bounds above, on
    // every system, whatever stack the program's own thread has.
    static constexpr std::size_t kMergeStackBytes = std::size_t{256} << 20;

    // Files that are missing, unsupported or unreadable are skipped
    // silently; those past one of the bounds above or of PdfImage's are
    // skipped too, and listed in the result's Refused with the reason. The
    // pages are written to the output as each file is read, so the merge's
    // memory is that of its largest page file, whatever the edition's length.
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
    static PdfGenerateResult Merge(const std::vector<std::string>& inputFiles,
                                   const std::string& outputPath);
    // Throws PageFileRefusal for a file past a bound, and answers false for
    // one it cannot read; either way the output is as before.
    static bool DrawImagePage(const std::string& path, PdfMergeWriter& writer,
                              const std::shared_ptr<PageFileReader>& reader, ImageScratch& scratch);
};

}  // namespace qv::platform
