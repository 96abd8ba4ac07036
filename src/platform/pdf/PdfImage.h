#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/ImageResolution.h"

namespace qv::platform {

// A piece of a file.
struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Stream data that stays on disk until the edition is written: pieces of a
// page file (a JPEG whole, a PNG's image data chunks) or of a scratch file
// of encoded samples, read in order.
struct FileData {
    std::filesystem::path file;
    std::vector<FileRange> ranges;

    std::uint64_t Bytes() const noexcept {
        std::uint64_t total = 0;
        for (const auto& r : ranges) total += r.length;
        return total;
    }
};

// One raster image ready to become a PDF image XObject: its samples already
// in the encoding the PDF stream carries, so nothing is decoded when the
// page is written.
struct PdfImage {
    enum class ColorSpace { Gray, Rgb, Cmyk, Indexed };
    enum class Filter { Dct, Flate };

    // Larger images are refused rather than decoded: a few bytes of
    // compressed data can claim gigabytes of pixels. 16384 x 16384, eight
    // times a broadsheet page scanned at 300 dpi.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
    // The samples of an image the merge decodes (to encode it again), in
    // bytes: what decoding costs in time, however small the file. A
    // broadsheet page at 300 dpi (about 32 million pixels) takes 96 MiB in
    // 8-bit RGB, 256 MiB in 16-bit RGBA. Images whose data go into the
    // edition as they are (JPEG, opaque PNG) are not decoded, and only the
    // pixel bound applies to them.
    static constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{512} << 20;

    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    ColorSpace colorSpace = ColorSpace::Rgb;
    std::string palette;        // RGB triples, Indexed only
    bool invertedCmyk = false;  // Adobe-style CMYK JPEG, stored inverted
    Filter filter = Filter::Flate;
    bool pngPredictor = false;  // Flate data are PNG-filtered rows
    FileData data;
    std::optional<FileData> softMask;  // Flate-compressed alpha samples; none when opaque
    ImageResolution resolution;

    int Colors() const noexcept {
        switch (colorSpace) {
            case ColorSpace::Rgb:
                return 3;
            case ColorSpace::Cmyk:
                return 4;
            case ColorSpace::Gray:
            case ColorSpace::Indexed:
                break;
        }
        return 1;
    }
};

}  // namespace qv::platform
