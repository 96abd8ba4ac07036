/*
 * Reads an uncompressed or bit-field BMP from a page file and feeds it to a Flate encoder one row
 * at a time. Read checks the headers and the size limits and picks a row decoder. It may scan the
 * 32-bit alpha bytes once. It then fetches each stored row, or pieces of a wide one, through a
 * single RowWindow, decodes it to 8-bit samples and hands it to the encoder, top row first.
 */
#include "platform/pdf/BmpImageReader.h"

#include <algorithm>
#include <vector>

#include "platform/pdf/BmpHeader.h"
#include "platform/pdf/BmpRowDecoder.h"
#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/ImageRefusal.h"

namespace qv::platform {
namespace {

// A window on the rows' bytes, refilled a block at a time: forward from
// where a read starts, or, when rows are read last first, back from where
// it ends.
class RowWindow {
  public:
    // The buffer is never larger than the rows' bytes, so a small image reads only those bytes.
    RowWindow(PageFileStream& file, std::uint64_t begin, std::uint64_t end)
        : file_(file),
          begin_(begin),
          end_(end),
          buffer_(static_cast<std::size_t>(
              std::min<std::uint64_t>(end - begin, BmpImageReader::kReadBytes))) {}

    // The bytes from offset on, length of them (at most kReadBytes); null
    // when the file ends before them.
    const unsigned char* At(std::uint64_t offset, std::size_t length) {
        if (offset >= start_ && offset + length <= start_ + size_)
            return buffer_.data() + (offset - start_);
        std::uint64_t from = offset;
        std::uint64_t to = std::min<std::uint64_t>(end_, offset + buffer_.size());
        // A request before the buffered bytes means rows are being read last first. The refill
        // then ends where this request ends and reaches back one full buffer, but not before
        // begin, so the rows above it come from memory next.
        if (offset < start_) {
            to = offset + length;
            from = to - std::min<std::uint64_t>(to - begin_, buffer_.size());
        }
        start_ = from;
        size_ = file_.ReadAt(from, buffer_.data(), static_cast<std::size_t>(to - from));
        if (size_ != to - from) {
            size_ = 0;
            return nullptr;
        }
        return buffer_.data() + (offset - start_);
    }

  private:
    PageFileStream& file_;
    std::uint64_t begin_;
    std::uint64_t end_;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;
    std::size_t size_ = 0;
};

// Whether the fourth byte of every 32-bit pixel is zero (rows of such
// pixels have no padding).
std::optional<bool> FourthBytesAllZero(RowWindow& window, std::uint64_t begin, std::uint64_t end) {
    // Blocks are whole multiples of four bytes, so index 3 falls on each pixel's fourth byte in
    // every block.
    static_assert(BmpImageReader::kReadBytes % 4 == 0);
    for (std::uint64_t at = begin; at < end;) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(BmpImageReader::kReadBytes, end - at));
        const unsigned char* bytes = window.At(at, length);
        if (bytes == nullptr) return std::nullopt;
        for (std::size_t i = 3; i < length; i += 4)
            if (bytes[i] != 0) return false;
        at += length;
    }
    return true;
}

// Throws, rather than returning nothing, when the pixel count, the total samples or one decoded
// row exceeds its limit. Each is judged from the headers before any row is read.
void CheckBounds(const BmpHeader& header) {
    const auto width = static_cast<std::uint64_t>(header.width);
    const auto rows = header.Rows();
    if (width * rows > static_cast<std::uint64_t>(PdfImage::kMaxPixels))
        throw ImageRefusal::TooManyPixels(width, rows);
    const std::uint64_t rowBytes = width * static_cast<std::uint64_t>(header.Channels());
    if (rowBytes * rows > PdfImage::kMaxSampleBytes)
        throw ImageRefusal::TooManySamples(width, rows, rowBytes * rows);
    // Passing this also keeps width at most kMaxRowBytes / 3, which lets Read narrow it to int.
    if (rowBytes > BmpImageReader::kMaxRowBytes)
        throw ImageRefusal::RowTooLong(width, rows, rowBytes);
}

}  // namespace

bool BmpImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<PdfImage> BmpImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    const auto header = BmpHeader::Read(file);
    // A negative height is valid and means top-down rows. A zero height or a non-positive width
    // gives nothing.
    if (!header || header->width <= 0 || header->height == 0) return std::nullopt;
    CheckBounds(*header);
    auto decoder = BmpRowDecoder::For(*header, file);
    if (!decoder) return std::nullopt;
    const int width = static_cast<int>(header->width);
    const int channels = header->Channels();
    const auto rows = header->Rows();
    const auto stride = header->RowStride();
    const auto begin = static_cast<std::uint64_t>(header->offset);
    // end is where the last stored row's padded bytes end; a shorter file is refused before
    // decoding starts.
    const auto end = begin + stride * rows;
    if (file.Size() < end || !FlateImageEncoder::CanEncode(width, channels, 8)) return std::nullopt;

    RowWindow window(file, begin, end);
    // Only an uncompressed 32-bit file is scanned. If all its fourth bytes are zero, the decoder
    // emits opaque alpha instead.
    if (header->alphaMayBeUnused) {
        const auto unused = FourthBytesAllZero(window, begin, end);
        if (!unused) return std::nullopt;
        if (*unused) decoder->AlphaUnused();
    }
    // Pieces of a long row hold whole pixels: a multiple of 2, 3 and 4 bytes.
    constexpr std::size_t kPiece = kReadBytes / 12 * 12;
    const auto bits = static_cast<std::uint64_t>(header->bitsPerPixel);
    // used is the bytes of a row that hold pixels, without the padding to four: 5 pixels of 4 bits
    // need 20 bits, so 3 bytes.
    const auto used = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(channels));
    FlateImageEncoder encoder(width, channels, 8, scratch.color, scratch.mask);
    for (std::uint64_t y = 0; y < rows; ++y) {
        // Output goes top row first, so a bottom-up file is read from its last stored row back.
        const auto stored = header->BottomUp() ? rows - 1 - y : y;
        const auto start = begin + stored * stride;
        unsigned char* out = row.data();
        for (std::uint64_t at = 0; at < used;) {
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, used - at));
            const unsigned char* bytes = window.At(start + at, length);
            if (bytes == nullptr) return std::nullopt;
            const auto first = at * 8 / bits;
            // The last piece decodes only the pixels still missing. For 5 pixels of 4 bits, the 3
            // bytes hold 6 nibbles, but count is 5.
            const auto count =
                at + length == used ? static_cast<std::uint64_t>(width) - first : length * 8 / bits;
            decoder->Decode(bytes, static_cast<std::size_t>(count), out);
            out += count * static_cast<std::uint64_t>(channels);
            at += length;
        }
        encoder.AddRow(row.data());
    }
    auto image = encoder.Finish();
    image.resolution = header->resolution;
    return image;
}

}  // namespace qv::platform
