// libFuzzer target: one image page file of any bytes read by the merge's
// image readers (by content: JPEG, PNG, BMP, GIF) and, when it gives an
// image, written as a page into an edition that must read back strictly
// with that one page. No repair and no child process, so it runs at the
// readers' own speed. Catches the readers' own faults: a crash, a read past
// a buffer, memory or time out of proportion to the file.
#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PdfImagePage.h"
#include "platform/pdf/PdfMergeWriter.h"

namespace {

using namespace qv::platform;

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto page =
        qv::fuzz::ProcessTempDir::WriteFile("X_20250308001.img", qv::fuzz::AsText(data, size));
    const auto edition = qv::fuzz::ProcessTempDir::Path() / "X_20250308.pdf";
    auto reader = std::make_shared<PageFileReader>();
    std::optional<PdfImage> image;
    {
        ImageScratch scratch{ScratchFile(edition), ScratchFile(edition)};
        try {
            image = ImageFileReader::Read(page, kMaxFileBytes, reader, scratch);
        } catch (const PageFileRefusal& refusal) {
            if (std::string(refusal.what()).empty()) __builtin_trap();
            return 0;
        }
        if (!image) return 0;
        if (image->width <= 0 || image->height <= 0) __builtin_trap();

        const auto out = edition.string() + ".out";
        FILE* file = std::fopen(out.c_str(), "wb+");
        if (file == nullptr) __builtin_trap();
        PdfMergeWriter writer(file);
        scratch.color.Flush();
        scratch.mask.Flush();
        writer.BeginUnit();
        PdfImagePage::Write(writer, *image, *reader);
        writer.CommitUnit();
        writer.Finish("fuzz", "0123456789abcdef");
        reader->Close();
        if (std::fclose(file) != 0) __builtin_trap();

        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(out.c_str());
        if (pdf.getAllPages().size() != 1 || pdf.anyWarnings()) __builtin_trap();
    }
    return 0;
}
