/*
 * Builds each refusal's one-line message from the image's size, the amount found and the bound it
 * passed. Counts get thousands separators through Grouped, and byte sizes go through MiB, which
 * rounds up. Where a message gives an amount found, it uses the bound's unit, so the two can be
 * read side by side.
 */
#include "platform/pdf/ImageRefusal.h"

#include "platform/pdf/BmpImageReader.h"
#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PngImageReader.h"

namespace qv::platform {
namespace {

// Width and height as grouped digits joined by a multiplication sign: 12000 and 9000 give "12,000
// × 9,000 pixels".
std::string Size(std::uint64_t width, std::uint64_t height) {
    return ImageRefusal::Grouped(width) + " \u00d7 " + ImageRefusal::Grouped(height) + " pixels";
}

}  // namespace

PageFileRefusal ImageRefusal::TooManyPixels(std::uint64_t width, std::uint64_t height) {
    return PageFileRefusal("image of " + Size(width, height) + ": more than the " +
                           Grouped(PdfImage::kMaxPixels) + " pixels a page image may have");
}

PageFileRefusal ImageRefusal::TooManySamples(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bytes) {
    return PageFileRefusal("image of " + Size(width, height) + " decodes to " + MiB(bytes) +
                           " of samples: more than the " + MiB(PdfImage::kMaxSampleBytes) +
                           " a page image the merge decodes may have");
}

PageFileRefusal ImageRefusal::TooLargeToHold(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bytes, std::uint64_t bound,
                                             std::string_view kind, std::string_view bounded) {
    return PageFileRefusal(std::string(kind) + " of " + Size(width, height) + " needs " +
                           MiB(bytes) + " to decode: more than the " + MiB(bound) + " " +
                           std::string(bounded) + " may take while decoded");
}

PageFileRefusal ImageRefusal::RowTooLong(std::uint64_t width, std::uint64_t height,
                                         std::uint64_t bytes) {
    return PageFileRefusal("BMP of " + Size(width, height) + " decodes to rows of " + MiB(bytes) +
                           ": more than the " + MiB(BmpImageReader::kMaxRowBytes) +
                           " a row of a BMP may take while decoded");
}

PageFileRefusal ImageRefusal::TooManyDataChunks() {
    return PageFileRefusal("PNG image data in more than the " +
                           Grouped(PngImageReader::kMaxDataChunks) +
                           " chunks a PNG's image data may come in");
}

// Puts a comma before digit i when the digits left from i are a multiple of three, never before
// the first. 1234567 has seven digits, so commas go before i = 1 (six left) and i = 4 (three
// left), giving "1,234,567". Numbers under 1000 come out unchanged.
std::string ImageRefusal::Grouped(std::uint64_t value) {
    auto digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string ImageRefusal::MiB(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Any remainder rounds up to a whole MiB: 1,048,577 bytes shows as "2 MiB", exactly 1,048,576
    // as "1 MiB" and zero as "0 MiB".
    return Grouped(bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0)) + " MiB";
}

}  // namespace qv::platform
