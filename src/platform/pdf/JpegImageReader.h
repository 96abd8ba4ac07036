#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A JPEG file becomes a DCT-encoded PDF image carrying the file's bytes
// unchanged; only the header is read (size, components, density), and the
// markers followed to the end of the image.
class JpegImageReader {
  public:
    static bool LooksLike(std::string_view bytes) noexcept;
    // Takes the file's bytes over as the image data.
    static std::optional<PdfImage> Read(std::shared_ptr<Buffer> file);
};

}  // namespace qv::platform
