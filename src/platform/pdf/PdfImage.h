#pragma once

#include <qpdf/Buffer.hh>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pdf/ImageResolution.h"

namespace qv::platform {

// One raster image ready to become a PDF image XObject: its samples already
// in the encoding the PDF stream carries, so nothing is decoded when the
// page is written.
struct PdfImage {
    enum class ColorSpace { Gray, Rgb, Cmyk, Indexed };
    enum class Filter { Dct, Flate };

    // Larger images are refused rather than decoded: a few bytes of
    // compressed data can claim gigabytes of pixels.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    ColorSpace colorSpace = ColorSpace::Rgb;
    std::string palette;        // RGB triples, Indexed only
    bool invertedCmyk = false;  // Adobe-style CMYK JPEG, stored inverted
    Filter filter = Filter::Flate;
    bool pngPredictor = false;  // Flate data are PNG-filtered rows
    std::shared_ptr<Buffer> data;
    std::shared_ptr<Buffer> softMask;  // Flate-compressed alpha samples; none when opaque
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
