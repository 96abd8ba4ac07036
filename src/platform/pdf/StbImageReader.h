#pragma once

#include <cstdint>
#include <optional>

#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Formats decoded by stb_image (BMP, first frame of a GIF) become
// Flate-encoded PDF images; anything else stb cannot decode (ICO, WBMP, ...)
// gives nothing. stb decodes an image whole, so its size is bounded first;
// a GIF's first frame is read only as far as its last pixel, and a BMP too
// short for its rows (a broken download) is not decoded.
class StbImageReader {
  public:
    // What stb may hold while decoding one image, in bytes: a GIF takes
    // about 9 bytes a pixel (the frame, its background and history), a BMP
    // 4. A broadsheet page at 300 dpi (about 32 million pixels) fits as a
    // GIF.
    static constexpr std::uint64_t kMaxDecodeBytes = std::uint64_t{320} << 20;

    static std::optional<PdfImage> Read(PageFileStream& file, ImageScratch& scratch);
};

}  // namespace qv::platform
