#pragma once

#include <optional>
#include <string_view>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A PNG file becomes a Flate-encoded PDF image. An opaque, non-interlaced
// one keeps its own compressed data, since PDF reads PNG-filtered rows
// directly; its chunks and its whole compressed stream are checked first, so
// a damaged file is refused. Any other PNG is decoded by libpng and
// re-encoded, its alpha channel becoming a soft mask.
class PngImageReader {
  public:
    static bool LooksLike(std::string_view bytes) noexcept;
    static std::optional<PdfImage> Read(std::string_view bytes);
};

}  // namespace qv::platform
