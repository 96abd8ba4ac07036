#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PngScanAhead.h"
#include "platform/pdf/ScratchFile.h"

namespace qv::platform {

// Where re-encoded images go until the edition is written.
struct ImageScratch {
    ScratchFile color;
    ScratchFile mask;
    // The PNG pages' data checked ahead, when the merge does so.
    PngScanAhead* ahead = nullptr;
};

// Reads an image file of any supported format as a PDF image whose data
// stays on disk: in the file itself when it can go into the PDF as it is,
// else re-encoded into scratch. The format is told by the file's content,
// not its name: a publisher's PNG saved as .jpg still draws. Nothing when
// the file cannot be read or decoded, or is larger than maxBytes; throws
// PageFileRefusal when it passes one of the merge's image bounds.
class ImageFileReader {
  public:
    static std::optional<PdfImage> Read(const std::string& path, std::uint64_t maxBytes,
                                        const std::shared_ptr<PageFileReader>& reader,
                                        ImageScratch& scratch);
};

}  // namespace qv::platform
