#pragma once

#include <cstdint>
#include <optional>

#include "platform/pdf/ImageResolution.h"
#include "platform/pdf/PageFileStream.h"

namespace qv::platform {

// What a BMP file's headers state, read as stb_image reads them: the
// header sizes 12, 40, 56, 108 and 124; uncompressed or bit-field rows
// only; the colour masks a file states or the defaults of its bit count.
// Nothing for a file whose headers stb refused or that ends inside them.
struct BmpHeader {
    std::int64_t offset = 0;     // where the rows start
    std::int64_t headerEnd = 0;  // where what the headers read ends (a palette starts)
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // as stated: below zero for rows stored top down
    int bitsPerPixel = 0;
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;  // masks
    // An uncompressed 32-bit file: its fourth bytes are alpha unless all
    // of them are zero, when the image is opaque.
    bool alphaMayBeUnused = false;
    ImageResolution resolution;  // an info header of 40 bytes or more states one

    static std::optional<BmpHeader> Read(PageFileStream& file);

    // 3, or 4 with an alpha channel, as stb gives the samples.
    int Channels() const noexcept;
    std::uint64_t Rows() const noexcept;
    bool BottomUp() const noexcept { return height > 0; }
    // Bytes of one row in the file, padded to four.
    std::uint64_t RowStride() const noexcept;
};

}  // namespace qv::platform
