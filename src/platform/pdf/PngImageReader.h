#pragma once

#include <optional>
#include <string>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A PNG file becomes a Flate-encoded PDF image. libpng decodes every file, so
// a damaged one is refused; an opaque, non-interlaced one keeps its own
// compressed data (PDF reads PNG-filtered rows directly), anything else is
// re-encoded from the decoded pixels with alpha as a soft mask.
class PngImageReader {
  public:
    static bool LooksLike(const std::string& bytes) noexcept;
    static std::optional<PdfImage> Read(const std::string& bytes);
};

}  // namespace qv::platform
