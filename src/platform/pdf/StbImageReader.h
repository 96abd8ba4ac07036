#pragma once

#include <optional>
#include <string_view>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Formats decoded by stb_image (BMP, first frame of a GIF) become
// Flate-encoded PDF images; anything else stb cannot decode (ICO, WBMP, ...)
// gives nothing.
class StbImageReader {
  public:
    static std::optional<PdfImage> Read(std::string_view bytes);
};

}  // namespace qv::platform
