#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A BMP file becomes a Flate-encoded PDF image, its rows read from the
// page file in the order the page shows them (a bottom-up file from its
// last row back) and encoded as they come, so a page of any height costs a
// few rows of memory. It decodes the files stb_image decodes, to the same
// samples; bounds are checked from the headers alone, and a file too short
// for its rows (a broken download) gives nothing.
class BmpImageReader {
  public:
    // The samples of one decoded row: the reader and the encoder hold a
    // few rows at once. 16,777,216 pixels of RGBA, the widest row stb
    // decoded; a wide page scanned at 600 dpi has some 20,000.
    static constexpr std::uint64_t kMaxRowBytes = std::uint64_t{64} << 20;
    // What is read from the file at once: many short rows, or a piece of a
    // long one.
    static constexpr std::size_t kReadBytes = std::size_t{1} << 20;

    static bool LooksLike(std::string_view bytes) noexcept;
    static std::optional<PdfImage> Read(PageFileStream& file, ImageScratch& scratch);
};

}  // namespace qv::platform
