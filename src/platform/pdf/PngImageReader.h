#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pdf/ImageFileReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A PNG file becomes a Flate-encoded PDF image. Its chunks and compressed
// stream are checked first, inflated up to the end of the image's rows and
// no further, so a damaged file is refused and no stream costs more than
// its image. An opaque, non-interlaced one whose stream ends with its rows
// keeps its own compressed data, read from the file when the edition is
// written, since PDF reads PNG-filtered rows directly. Any other PNG (one
// whose stream goes on past its rows among them, which a browser shows) is
// decoded by libpng row by row, stopped where the rows end, and re-encoded
// as it goes, its alpha channel becoming a soft mask; an interlaced one's
// passes are put aside on disk first and its rows gathered from them.
class PngImageReader {
  public:
    // A file of more image data chunks is refused: each is a piece kept in
    // memory until the edition is written, and read on its own then.
    // Encoders write chunks of 8 KiB or more, some 500 times fewer than
    // this for a 1 GiB file.
    static constexpr std::size_t kMaxDataChunks = std::size_t{1} << 20;

    // What Read checks first of a file's compressed data: its filtered
    // rows' length and, for data that go into the edition as they are, the
    // stride of its filter bytes (PngDataScan::Scan's arguments).
    struct ScanPlan {
        std::uint64_t rawBytes = 0;
        std::uint64_t stride = 0;
    };

    static bool LooksLike(std::string_view bytes) noexcept;
    // Read's plan for the file, from its header; nothing when it is no PNG,
    // or one Read refuses or skips before it looks at the data.
    static std::optional<ScanPlan> PlanScan(PageFileStream& file);
    static std::optional<PdfImage> Read(PageFileStream& file, ImageScratch& scratch);
};

}  // namespace qv::platform
