#include "platform/pdf/PdfGenerator.h"

#include <qpdf/QPDF.hh>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/pdf/BulkAllocationScope.h"
#include "platform/pdf/FileNameParts.h"
#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/KnownStackThread.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PdfFieldNames.h"
#include "platform/pdf/PdfImagePage.h"
#include "platform/pdf/PdfMergeWriter.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfPageImport.h"
#include "platform/pdf/PdfPageTree.h"
#include "platform/pdf/PdfRepair.h"
#include "platform/pdf/PngScanAhead.h"
#include "platform/pdf/QpdfOutput.h"
#include "platform/pdf/RandomId.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPdfExtension = ".pdf";

bool IsFile(const std::string& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A page file the merge may read: one over the limit is skipped before any
// import or repair would spend time on it.
bool IsPageFileWithinLimit(const std::string& path) noexcept {
    std::error_code ec;
    auto size = fs::file_size(base::PathText::From(path), ec);
    return !ec && size <= PdfGenerator::kMaxPageFileBytes;
}

// An edition may be larger than any page file; its page tree is all that is
// needed, read from the file as qpdf goes.
int CountPages(const std::string& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(path.c_str());
    return static_cast<int>(PdfPageTree::Count(pdf));
}

// Closes the merge's open page file on every way out, before the scratch
// files are removed (a file open on Windows cannot be).
struct ReaderCloser {
    std::shared_ptr<PageFileReader> reader;
    ~ReaderCloser() { reader->Close(); }
};

// The page files an image page may come from, by their names; the rest
// left empty.
std::vector<fs::path> ImagePageFiles(const std::vector<std::string>& inputFiles) {
    std::vector<fs::path> files(inputFiles.size());
    for (std::size_t i = 0; i < inputFiles.size(); ++i) {
        std::string path(base::Trim(inputFiles[i]));
        if (!path.empty() &&
            PdfGenerator::IsSupportedImageExtension(base::ToLowerInvariant(FileExtension(path))))
            files[i] = base::PathText::From(path);
    }
    return files;
}

}  // namespace

std::string PdfGenerator::CreatorName() {
    return "qpdf " + QPDF::QPDFVersion();
}

bool PdfGenerator::IsSupportedImageExtension(std::string_view extension) noexcept {
    static constexpr std::array<std::string_view, 7> kImageExtensions = {
        ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".ico", ".wbmp"};
    for (auto known : kImageExtensions)
        if (extension == known) return true;
    return false;
}

PdfGenerateResult PdfGenerator::GenerateFromFiles(const std::vector<std::string>& inputFiles,
                                                  const std::string& outputPath) {
    if (inputFiles.empty() || base::IsBlank(outputPath)) return PdfGenerateResult::Failed();
    PdfGenerateResult result;
    KnownStackThread::Run(kMergeStackBytes, [&] { result = Merge(inputFiles, outputPath); });
    return result;
}

PdfGenerateResult PdfGenerator::Merge(const std::vector<std::string>& inputFiles,
                                      const std::string& outputPath) {
    SilenceQpdfOutput();

    auto folder = fs::path(outputPath).parent_path();
    if (!folder.empty()) fs::create_directories(folder);  // the one failure that escapes
    // A run killed while writing this edition left its temporary file.
    PdfOutputFile::RemoveLeftoversOf(base::PathText::From(outputPath));

    BulkAllocationScope allocation;
    auto reader = std::make_shared<PageFileReader>();
    const auto edition = base::PathText::From(outputPath);
    ImageScratch scratch{ScratchFile(edition), ScratchFile(edition)};
    ReaderCloser closer{reader};
    // Written aside and moved over the output path only when complete: a
    // truncated file there would pass for an edition already fetched.
    std::optional<PdfOutputFile> file;
    try {
        file.emplace(PdfOutputFile::CreateBeside(outputPath));
    } catch (const std::system_error&) {
        return PdfGenerateResult::Failed();
    }
    PdfMergeWriter writer(file->Stream());
    PngScanAhead ahead(ImagePageFiles(inputFiles));
    scratch.ahead = &ahead;
    PdfFieldNames names;
    PdfPageImport import(reader);
    std::vector<std::string> merged;
    std::vector<RefusedPageFile> refused;

    for (std::size_t index = 0; index < inputFiles.size(); ++index) {
        ahead.Reach(index);
        std::string path(base::Trim(inputFiles[index]));
        if (path.empty() || !IsFile(path)) continue;
        if (!IsPageFileWithinLimit(path)) {
            refused.push_back({path, "page file larger than " +
                                         std::to_string(kMaxPageFileBytes >> 30) + " GiB"});
            continue;
        }
        auto extension = base::ToLowerInvariant(FileExtension(path));

        bool added = false;
        try {
            if (extension == kPdfExtension) {
                // A file qpdf reads only with warnings has lost objects on the
                // way (blank pages); the repair recovers them. What the repair
                // could not mend is taken as the recovering reader left it.
                added = import.Append(path, writer, names, PdfPageImport::Strictness::Strict);
                if (!added) {
                    reader->Close();                   // the repair replaces the file
                    PngScanAhead::Pause pause(ahead);  // the repair forks
                    added = PdfRepair::TryRepairInPlace(path) &&
                            import.Append(path, writer, names, PdfPageImport::Strictness::Lenient);
                }
            } else if (IsSupportedImageExtension(extension)) {
                added = DrawImagePage(path, writer, reader, scratch);
            }
        } catch (const PageFileRefusal& refusal) {
            refused.push_back({path, refusal.what()});
        }
        if (added) merged.push_back(std::move(path));
    }

    const int totalPages = writer.TotalPages();
    if (totalPages == 0) return PdfGenerateResult::Failed(std::move(merged), std::move(refused));
    try {
        const auto size = writer.Finish(CreatorName(), NewGuidHex());
        if (writer.End() > size) file->Truncate(size);  // a unit rolled back at the end
        file->CommitAs(outputPath);
    } catch (...) {
        return PdfGenerateResult::Failed(std::move(merged), std::move(refused));
    }
    return PdfGenerateResult(true, outputPath, totalPages, std::move(merged), std::move(refused));
}

bool PdfGenerator::DrawImagePage(const std::string& path, PdfMergeWriter& writer,
                                 const std::shared_ptr<PageFileReader>& reader,
                                 ImageScratch& scratch) {
    try {
        auto image = ImageFileReader::Read(path, kMaxPageFileBytes, reader, scratch);
        if (!image) return false;
        writer.BeginUnit();
        try {
            PdfImagePage::Write(writer, *image, *reader);
            writer.CommitUnit();
        } catch (...) {
            writer.RollBackUnit();
            throw;
        }
        return true;
    } catch (const PageFileRefusal&) {
        throw;
    } catch (...) {
        return false;
    }
}

int PdfGenerator::GetPdfPageCount(const std::string& pdfPath) noexcept {
    try {
        if (base::IsBlank(pdfPath)) return 0;
        std::string path(base::Trim(pdfPath));
        SilenceQpdfOutput();
        if (!IsFile(path) || !base::EqualsIgnoreCase(FileExtension(path), kPdfExtension)) return 0;
        int count = 0;
        KnownStackThread::Run(kMergeStackBytes, [&] {
            try {
                count = CountPages(path);
                return;
            } catch (...) {
            }
            count = PdfRepair::TryRepairInPlace(path) ? CountPages(path) : 0;
        });
        return count;
    } catch (...) {
        return 0;
    }
}

}  // namespace qv::platform
