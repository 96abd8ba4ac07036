#pragma once

#include <optional>

#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Turns decoded, interleaved pixels (1 to 4 channels, 8 or 16 bits per
// sample, big-endian; channels 2 and 4 carry alpha) into a Flate-encoded PDF
// image, the alpha samples into its soft mask unless every pixel is opaque.
class FlateImageEncoder {
  public:
    static std::optional<PdfImage> Encode(const unsigned char* pixels, int width, int height,
                                          int channels, int bitsPerSample);
};

}  // namespace qv::platform
