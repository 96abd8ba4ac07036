#include "platform/pdf/PdfGenerator.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/pdf/BulkAllocationScope.h"
#include "platform/pdf/FileBytes.h"
#include "platform/pdf/FileNameParts.h"
#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PdfImagePage.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfRepair.h"
#include "platform/pdf/QpdfOutput.h"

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

// Opens a PDF for page import: strictly, so that a damaged file fails here
// (or warns while its pages are copied) and goes to the repair instead of
// being patched up silently. The file is read whole and parsed from memory
// (qpdf reads a file token by token, with a seek for each). The bytes stay
// with the copied pages, whose stream data is read when the output is
// written; the file itself is released at once.
std::unique_ptr<QPDF> OpenStrict(const std::string& path) {
    auto bytes = ReadFileBytes(path, PdfGenerator::kMaxPageFileBytes);
    if (!bytes) throw std::runtime_error("cannot read " + path);
    auto owned = std::make_unique<Buffer>(std::move(*bytes));
    auto input = std::make_shared<BufferInputSource>(path, owned.get(), true);
    owned.release();  // the input source owns it now
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    pdf->processInputSource(input);
    return pdf;
}

// An edition may be larger than any page file; its page tree is all that is
// needed, read from the file as qpdf goes.
int CountPages(const std::string& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(path.c_str());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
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

    SilenceQpdfOutput();

    auto folder = fs::path(outputPath).parent_path();
    if (!folder.empty()) fs::create_directories(folder);  // the one failure that escapes
    // A run killed while writing this edition left its temporary file.
    PdfOutputFile::RemoveLeftoversOf(base::PathText::From(outputPath));

    BulkAllocationScope allocation;
    QPDF output;
    output.setSuppressWarnings(true);
    output.emptyPDF();
    PDFVersion minimumVersion = output.getVersionAsPDFVersion();
    int totalPages = 0;
    std::vector<std::string> merged;

    for (const auto& entry : inputFiles) {
        std::string path(base::Trim(entry));
        if (path.empty() || !IsFile(path) || !IsPageFileWithinLimit(path)) continue;
        auto extension = base::ToLowerInvariant(FileExtension(path));

        bool added = false;
        if (extension == kPdfExtension) {
            // A file qpdf reads only with warnings has lost objects on the
            // way (blank pages); the repair recovers them. What the repair
            // could not mend is taken as the recovering reader left it.
            added = ImportPdfPages(path, output, totalPages, minimumVersion,
                                   PdfPageCopy::Warnings::Refuse) ||
                    (PdfRepair::TryRepairInPlace(path) &&
                     ImportPdfPages(path, output, totalPages, minimumVersion,
                                    PdfPageCopy::Warnings::Accept));
        } else if (IsSupportedImageExtension(extension)) {
            added = DrawImagePage(path, output, totalPages, minimumVersion);
        }
        if (added) merged.push_back(std::move(path));
    }

    if (totalPages == 0) return PdfGenerateResult::Failed(std::move(merged));
    if (!Save(output, minimumVersion, outputPath))
        return PdfGenerateResult::Failed(std::move(merged));
    return PdfGenerateResult(true, outputPath, totalPages, std::move(merged));
}

bool PdfGenerator::ImportPdfPages(const std::string& path, QPDF& outputDocument, int& totalPages,
                                  PDFVersion& minimumVersion,
                                  PdfPageCopy::Warnings warnings) noexcept {
    try {
        auto source = OpenStrict(path);
        if (QPDFPageDocumentHelper(*source).getAllPages().empty()) return false;
        auto count = PdfPageCopy::AppendAll(*source, outputDocument, warnings);
        minimumVersion.updateIfGreater(source->getVersionAsPDFVersion());
        totalPages += static_cast<int>(count);
        return true;
    } catch (...) {
        return false;
    }
}

bool PdfGenerator::DrawImagePage(const std::string& path, QPDF& outputDocument, int& totalPages,
                                 PDFVersion& minimumVersion) noexcept {
    try {
        auto image = ImageFileReader::Read(path, kMaxPageFileBytes);
        if (!image) return false;
        PdfImagePage::Append(outputDocument, *image, minimumVersion);
        totalPages += 1;
        return true;
    } catch (...) {
        return false;
    }
}

bool PdfGenerator::Save(QPDF& outputDocument, const PDFVersion& minimumVersion,
                        const std::string& outputPath) noexcept {
    try {
        auto info = outputDocument.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(CreatorName()));
        outputDocument.getTrailer().replaceKey("/Info", info);

        // Written aside and moved over the output path only when complete:
        // a truncated file there would pass for an edition already fetched.
        auto file = PdfOutputFile::CreateBeside(outputPath);
        // QPDFWriter keeps the name for its messages: it must outlive the writer.
        const std::string outputName = base::PathText::Of(file.Path());
        QPDFWriter writer(outputDocument, outputName.c_str(), file.Stream(), false);
        writer.setMinimumPDFVersion(minimumVersion);
        writer.write();
        file.CommitAs(outputPath);
        return true;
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
        try {
            return CountPages(path);
        } catch (...) {
        }
        if (!PdfRepair::TryRepairInPlace(path)) return 0;
        return CountPages(path);
    } catch (...) {
        return 0;
    }
}

}  // namespace qv::platform
