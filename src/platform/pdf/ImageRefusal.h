#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pdf/PageFileRefusal.h"

namespace qv::platform {

// The one-line reasons an image page file is refused for, each naming the
// merge's own bound and its number, so the user knows which limit the page
// met and that it is this program's.
class ImageRefusal {
  public:
    // Past PdfImage::kMaxPixels.
    static PageFileRefusal TooManyPixels(std::uint64_t width, std::uint64_t height);
    // Past PdfImage::kMaxSampleBytes.
    static PageFileRefusal TooManySamples(std::uint64_t width, std::uint64_t height,
                                          std::uint64_t bytes);
    // Past a bound on what decoding the image holds in memory at once:
    // kind names the image ("GIF"), bounded the images the bound is for
    // ("a GIF or BMP").
    static PageFileRefusal TooLargeToHold(std::uint64_t width, std::uint64_t height,
                                          std::uint64_t bytes, std::uint64_t bound,
                                          std::string_view kind, std::string_view bounded);
    // Past BmpImageReader::kMaxRowBytes.
    static PageFileRefusal RowTooLong(std::uint64_t width, std::uint64_t height,
                                      std::uint64_t bytes);
    // Past PngImageReader::kMaxDataChunks.
    static PageFileRefusal TooManyDataChunks();

    // 268435456 as "268,435,456".
    static std::string Grouped(std::uint64_t value);
    // A size in whole MiB, rounded up: what a reader compares with a bound
    // stated in MiB.
    static std::string MiB(std::uint64_t bytes);
};

}  // namespace qv::platform
