#include "platform/pdf/PdfPageImport.h"

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/PathText.h"
#include "platform/pdf/PageFileInputSource.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfPageFileCopy.h"
#include "platform/pdf/PdfPageTree.h"
#include "platform/pdf/PdfSyntaxMeter.h"
#include "platform/pdf/PdfXrefSize.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void RefuseTooMuchSyntax() {
    throw PageFileRefusal("PDF too large to parse (over " +
                          std::to_string(PdfGenerator::kMaxPdfElements) + " elements, or " +
                          std::to_string(PdfGenerator::kMaxPdfContainerElements) +
                          " in one array or dictionary)");
}

// chunk holds PageFileReader::kWindowBytes.
void MeterFile(PageFileStream& file, PdfSyntaxMeter& meter, unsigned char* chunk) {
    file.Seek(0);
    try {
        while (auto got = file.Read(chunk, PageFileReader::kWindowBytes)) meter.write(chunk, got);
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
                                 const std::shared_ptr<PageFileReader>& reader,
                                 unsigned char* meterBuffer) {
    const auto file = base::PathText::From(path);
    PageFileStream stream(file, fs::file_size(file), reader);
    auto objects = DeclaredPdfObjects(stream, PdfGenerator::kMaxPdfObjects);
    if (objects && *objects > PdfGenerator::kMaxPdfObjects)
        throw PageFileRefusal("PDF with more than " + std::to_string(PdfGenerator::kMaxPdfObjects) +
                              " objects");
    PdfSyntaxMeter meter(PdfGenerator::kMaxPdfElements, PdfGenerator::kMaxPdfContainerElements,
                         stream.Size() + PdfGenerator::kMaxObjectStreamBytes);
    MeterFile(stream, meter, meterBuffer);
    auto input = std::make_shared<PageFileInputSource>(file, reader);
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    pdf->processInputSource(input);
    MeterObjectStreams(*pdf, meter);
    return pdf;
}

// A header's version ("1.7"), read without the PDF library's regular
// expression (compiled anew for each file). Nothing for an odd one: the
// merge's own version stands then.
void RaiseToVersionOf(QPDF& pdf, PdfMergeWriter& out) {
    const std::string version = pdf.getPDFVersion();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (version.size() >= 3 && digit(version[0]) && version[1] == '.' && digit(version[2]) &&
        (version.size() == 3 || !digit(version[3])))
        out.RaiseVersion(version[0] - '0', version[2] - '0');
}

}  // namespace

PdfPageImport::PdfPageImport(std::shared_ptr<PageFileReader> reader)
    : reader_(std::move(reader)), meterBuffer_(new unsigned char[PageFileReader::kWindowBytes]) {}

bool PdfPageImport::Append(const std::string& path, PdfMergeWriter& writer, PdfFieldNames& names,
                           Strictness strictness) {
    try {
        auto source = OpenStrict(path, reader_, meterBuffer_.get());
        auto pages = PdfPageTree::Pages(*source, PdfGenerator::kMaxPagesPerFile);
        const bool strict = strictness == Strictness::Strict;
        if (pages.empty() || (strict && source->anyWarnings())) return false;
        // A page file is one unit: written whole, or not at all.
        writer.BeginUnit();
        try {
            PdfPageFileCopy::Append(*source, pages, writer, names);
            // Objects are read as the copy reaches them; strictly, one that
            // cannot be read becomes null with a warning, and its page blank.
            if (strict && source->anyWarnings())
                throw std::runtime_error("damaged objects in the page file");
            RaiseToVersionOf(*source, writer);
            writer.CommitUnit();
            names.Commit();
        } catch (...) {
            writer.RollBackUnit();
            names.RollBack();
            throw;
        }
        return true;
    } catch (const PageFileRefusal&) {
        throw;
    } catch (...) {
        return false;
    }
}

}  // namespace qv::platform
