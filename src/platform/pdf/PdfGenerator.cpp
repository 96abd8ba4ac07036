#include "platform/pdf/PdfGenerator.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/pdf/BulkAllocationScope.h"
#include "platform/pdf/FileNameParts.h"
#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileInputSource.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImagePage.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfRepair.h"
#include "platform/pdf/PdfSyntaxMeter.h"
#include "platform/pdf/PdfXrefSize.h"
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

[[noreturn]] void RefuseTooMuchSyntax() {
    throw PageFileRefusal("PDF too large to parse (over " +
                          std::to_string(PdfGenerator::kMaxPdfElements) + " elements, or " +
                          std::to_string(PdfGenerator::kMaxPdfContainerElements) +
                          " in one array or dictionary)");
}

void MeterFile(PageFileStream& file, PdfSyntaxMeter& meter) {
    std::vector<unsigned char> chunk(PageFileReader::kWindowBytes);
    file.Seek(0);
    try {
        while (auto got = file.Read(chunk.data(), chunk.size())) meter.write(chunk.data(), got);
    } catch (const std::length_error&) {
    }
    meter.EndOfInput();
    if (meter.Over()) RefuseTooMuchSyntax();
}

// Object streams are decoded whole, and all their objects parsed, when one
// of their objects is read: their decoded contents are metered first,
// decoded piece by piece.
void MeterObjectStreams(QPDF& pdf, PdfSyntaxMeter& meter) {
    std::set<int> streams;
    for (const auto& [object, entry] : pdf.getXRefTable())
        if (entry.getType() == 2) streams.insert(entry.getObjStreamNumber());
    for (int number : streams) {
        auto stream = pdf.getObjectByID(number, 0);
        if (!stream.isStream()) continue;
        // Stops at once when the meter is over (it throws, the library
        // takes that as a failed read).
        stream.pipeStreamData(&meter, 0, qpdf_dl_generalized, true, false);
        meter.EndOfInput();
        if (meter.Over()) RefuseTooMuchSyntax();
    }
}

// Opens a PDF for page import: strictly, so that a damaged file fails here
// (or warns while its pages are copied) and goes to the repair instead of
// being patched up silently. The file is read through the merge's reader,
// which also hands the copied pages' streams to the writer from the file.
std::unique_ptr<QPDF> OpenStrict(const std::string& path,
                                 const std::shared_ptr<PageFileReader>& reader) {
    const auto file = base::PathText::From(path);
    PageFileStream stream(file, fs::file_size(file), reader);
    auto objects = DeclaredPdfObjects(stream, PdfGenerator::kMaxPdfObjects);
    if (objects && *objects > PdfGenerator::kMaxPdfObjects)
        throw PageFileRefusal("PDF with more than " + std::to_string(PdfGenerator::kMaxPdfObjects) +
                              " objects");
    PdfSyntaxMeter meter(PdfGenerator::kMaxPdfElements, PdfGenerator::kMaxPdfContainerElements,
                         stream.Size() + PdfGenerator::kMaxObjectStreamBytes);
    MeterFile(stream, meter);
    auto input = std::make_shared<PageFileInputSource>(file, reader);
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    pdf->processInputSource(input);
    MeterObjectStreams(*pdf, meter);
    return pdf;
}

[[noreturn]] void RefuseTooManyPages() {
    throw PageFileRefusal("PDF with more than " + std::to_string(PdfGenerator::kMaxPagesPerFile) +
                          " pages");
}

// Walks the page tree up to the bound, before qpdf lists all its pages: a
// tree node holds pages or further nodes, so a tree of that many pages has
// fewer than twice that many nodes.
void ThrowIfTooManyPages(QPDF& pdf) {
    const std::size_t maxNodes = 2 * PdfGenerator::kMaxPagesPerFile;
    std::vector<QPDFObjectHandle> pending{pdf.getRoot().getKey("/Pages")};
    std::set<QPDFObjGen> seen;
    std::size_t nodes = 0;
    std::size_t leaves = 0;
    while (!pending.empty()) {
        auto node = pending.back();
        pending.pop_back();
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
        if (++nodes > maxNodes) RefuseTooManyPages();
        auto kids = node.isDictionary() ? node.getKey("/Kids") : QPDFObjectHandle::newNull();
        if (!kids.isArray()) {
            if (++leaves > PdfGenerator::kMaxPagesPerFile) RefuseTooManyPages();
            continue;
        }
        const auto count = static_cast<std::size_t>(kids.getArrayNItems());
        if (count > maxNodes - nodes) RefuseTooManyPages();
        for (std::size_t i = count; i-- > 0;)
            pending.push_back(kids.getArrayItem(static_cast<int>(i)));
    }
}

// Every stream the pages reach, each no larger than the writer may hold.
void ThrowIfStreamTooLarge(const std::vector<QPDFPageObjectHelper>& pages) {
    std::vector<QPDFObjectHandle> pending;
    for (const auto& page : pages) pending.push_back(page.getObjectHandle());
    std::set<QPDFObjGen> seen;
    while (!pending.empty()) {
        auto object = pending.back();
        pending.pop_back();
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
        if (object.isStream()) {
            auto length = object.getDict().getKey("/Length");
            if (length.isInteger() &&
                (length.getIntValue() < 0 ||
                 static_cast<std::uint64_t>(length.getIntValue()) > PdfGenerator::kMaxStreamBytes))
                throw PageFileRefusal("PDF stream larger than " +
                                      std::to_string(PdfGenerator::kMaxStreamBytes >> 20) + " MiB");
            object = object.getDict();
        }
        if (object.isArray()) {
            for (auto& item : object.aitems()) pending.push_back(item);
        } else if (object.isDictionary()) {
            for (auto& [key, value] : object.ditems())
                if (key != "/Parent") pending.push_back(value);
        }
    }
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

// Closes the merge's open page file on every way out, before the scratch
// files are removed (a file open on Windows cannot be).
struct ReaderCloser {
    std::shared_ptr<PageFileReader> reader;
    ~ReaderCloser() { reader->Close(); }
};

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
    // Declared before the document whose streams read through them: the
    // reader's file is closed before the scratch files are removed.
    auto reader = std::make_shared<PageFileReader>();
    const auto edition = base::PathText::From(outputPath);
    ImageScratch scratch{ScratchFile(edition), ScratchFile(edition)};
    ReaderCloser closer{reader};
    QPDF output;
    output.setSuppressWarnings(true);
    output.emptyPDF();
    PDFVersion minimumVersion = output.getVersionAsPDFVersion();
    int totalPages = 0;
    std::vector<std::string> merged;
    std::vector<RefusedPageFile> refused;

    for (const auto& entry : inputFiles) {
        std::string path(base::Trim(entry));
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
                added = ImportPdfPages(path, output, totalPages, minimumVersion,
                                       PdfPageCopy::Warnings::Refuse, reader);
                if (!added) {
                    reader->Close();  // the repair replaces the file
                    added = PdfRepair::TryRepairInPlace(path) &&
                            ImportPdfPages(path, output, totalPages, minimumVersion,
                                           PdfPageCopy::Warnings::Accept, reader);
                }
            } else if (IsSupportedImageExtension(extension)) {
                added = DrawImagePage(path, output, totalPages, minimumVersion, reader, scratch);
            }
        } catch (const PageFileRefusal& refusal) {
            refused.push_back({path, refusal.what()});
        }
        if (added) merged.push_back(std::move(path));
    }

    if (totalPages == 0) return PdfGenerateResult::Failed(std::move(merged), std::move(refused));
    if (!Save(output, minimumVersion, outputPath))
        return PdfGenerateResult::Failed(std::move(merged), std::move(refused));
    return PdfGenerateResult(true, outputPath, totalPages, std::move(merged), std::move(refused));
}

bool PdfGenerator::ImportPdfPages(const std::string& path, QPDF& outputDocument, int& totalPages,
                                  PDFVersion& minimumVersion, PdfPageCopy::Warnings warnings,
                                  const std::shared_ptr<PageFileReader>& reader) {
    try {
        auto source = OpenStrict(path, reader);
        ThrowIfTooManyPages(*source);
        auto pages = QPDFPageDocumentHelper(*source).getAllPages();
        if (pages.empty()) return false;
        ThrowIfStreamTooLarge(pages);
        auto count = PdfPageCopy::AppendAll(*source, outputDocument, warnings);
        minimumVersion.updateIfGreater(source->getVersionAsPDFVersion());
        totalPages += static_cast<int>(count);
        return true;
    } catch (const PageFileRefusal&) {
        throw;
    } catch (...) {
        return false;
    }
}

bool PdfGenerator::DrawImagePage(const std::string& path, QPDF& outputDocument, int& totalPages,
                                 PDFVersion& minimumVersion,
                                 const std::shared_ptr<PageFileReader>& reader,
                                 ImageScratch& scratch) {
    try {
        auto image = ImageFileReader::Read(path, kMaxPageFileBytes, reader, scratch);
        if (!image) return false;
        PdfImagePage::Append(outputDocument, *image, minimumVersion, reader);
        totalPages += 1;
        return true;
    } catch (const PageFileRefusal&) {
        throw;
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
        // Streams go out as they are: decoding one to compress it again
        // would cost time a small file could multiply.
        writer.setDecodeLevel(qpdf_dl_none);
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
