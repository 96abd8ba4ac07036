#pragma once

#include <optional>
#include <string_view>

#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A JPEG file becomes a DCT-encoded PDF image carrying the file's bytes
// unchanged, read from the file when the edition is written; only the
// header is read (size, components, density), and the markers followed to
// the end of the image.
class JpegImageReader {
  public:
    static bool LooksLike(std::string_view bytes) noexcept;
    // Throws PageFileRefusal for a frame past PdfImage::kMaxPixels.
    static std::optional<PdfImage> Read(PageFileStream& file);
};

}  // namespace qv::platform
