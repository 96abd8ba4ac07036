#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Reads an image file of any supported format as a PDF image. The format is
// told by the file's content, not its name: a publisher's PNG saved as .jpg
// still draws. Nothing when the file cannot be read or decoded, or is larger
// than maxBytes.
class ImageFileReader {
  public:
    static std::optional<PdfImage> Read(const std::string& path, std::uint64_t maxBytes);
};

}  // namespace qv::platform
