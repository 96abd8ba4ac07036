#pragma once

#include <optional>
#include <string_view>

#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// The first frame of a GIF becomes a Flate-encoded RGBA PDF image of the
// whole logical screen, with the pixels stb_image gives it (the area the
// frame leaves in the background colour, transparent pixels transparent),
// decoded and encoded row by row: an interlaced frame's rows are spooled
// to disk by the index and read back in order. So a GIF of any size costs a
// few rows of memory. A frame cut short (a broken download) or one stb
// refuses gives nothing.
class GifImageReader {
  public:
    static bool LooksLike(std::string_view bytes) noexcept;
    // Throws PageFileRefusal for a screen past PdfImage's pixel or sample
    // bound (4 samples a pixel).
    static std::optional<PdfImage> Read(PageFileStream& file, ImageScratch& scratch);
};

}  // namespace qv::platform
