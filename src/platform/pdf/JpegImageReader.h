#pragma once

#include <optional>
#include <string>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A JPEG file becomes a DCT-encoded PDF image carrying the file's bytes
// unchanged; only the header is read (size, components, density).
class JpegImageReader {
  public:
    static bool LooksLike(const std::string& bytes) noexcept;
    static std::optional<PdfImage> Read(std::string bytes);
};

}  // namespace qv::platform
