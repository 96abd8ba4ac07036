/*
 * Reads a BMP file's file header and info header and checks them, through a small reader that
 * takes little-endian fields in order. Fields never fails while reading. A read that would pass
 * the bytes at hand returns 0 and marks the reader short, so Read checks Short only after a batch
 * of fields. Read accepts info headers of 12, 40, 56, 108 or 124 bytes, with either no compression
 * or bit fields, and only bit fields at 16 or 32 bits per pixel. It sets the colour masks, either
 * as stated or as implied, and records where the headers end. Channels, Rows and RowStride derive
 * layout figures from the fields read.
 */
#include "platform/pdf/BmpHeader.h"

#include <cstddef>

namespace qv::platform {
namespace {

constexpr std::size_t kFileHeader = 14;
// Room for the largest info header, or for a 40-byte header followed by three 4-byte bit-field
// masks.
constexpr std::size_t kLongestHeaders = kFileHeader + 124 + 12;
constexpr std::int32_t kBitFields = 3;

// The headers read in order, as far as the file holds them.
class Fields {
  public:
    Fields(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint32_t Next(std::size_t length) noexcept {
        std::uint32_t value = 0;
        if (at_ + length > size_) {
            short_ = true;
            return 0;
        }
        // Little-endian: the bytes 0x36 0x04 give 0x0436.
        for (std::size_t i = length; i-- > 0;) value = (value << 8) | bytes_[at_ + i];
        at_ += length;
        return value;
    }
    // Skip may move past size_, which Short then reports.
    void Skip(std::size_t length) noexcept { at_ += length; }
    bool Short() const noexcept { return short_ || at_ > size_; }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool short_ = false;
};

// The masks an uncompressed file of that bit count implies; a compression
// other than none leaves the stated ones.
void SetDefaultMasks(BmpHeader& header, std::int32_t compression) noexcept {
    if (compression != 0) return;
    if (header.bitsPerPixel == 16) {
        header.red = 31u << 10;
        header.green = 31u << 5;
        header.blue = 31u;
    } else if (header.bitsPerPixel == 32) {
        header.red = 0xFFu << 16;
        header.green = 0xFFu << 8;
        header.blue = 0xFFu;
        header.alpha = 0xFFu << 24;
        header.alphaMayBeUnused = true;
    } else {
        header.red = header.green = header.blue = header.alpha = 0;
    }
}

}  // namespace

std::optional<BmpHeader> BmpHeader::Read(PageFileStream& file) {
    unsigned char bytes[kLongestHeaders];
    // Only the bytes actually read bound the fields.
    Fields in(bytes, file.ReadAt(0, bytes, sizeof bytes));
    if (in.Next(1) != 'B' || in.Next(1) != 'M') return std::nullopt;
    in.Skip(8);  // file size, reserved
    BmpHeader header;
    const auto offset = static_cast<std::int32_t>(in.Next(4));
    header.infoSize = in.Next(4);
    header.offset = offset;
    if (in.Short() || offset < 0) return std::nullopt;
    const auto size = header.infoSize;
    if (size != 12 && size != 40 && size != 56 && size != 108 && size != 124) return std::nullopt;
    if (size == 12) {
        // The 12-byte header stores its dimensions as unsigned 16-bit values.
        header.width = in.Next(2);
        header.height = in.Next(2);
    } else {
        header.width = static_cast<std::int32_t>(in.Next(4));
        header.height = static_cast<std::int32_t>(in.Next(4));
    }
    if (in.Next(2) != 1) return std::nullopt;  // planes
    header.bitsPerPixel = static_cast<int>(in.Next(2));
    std::int64_t extra = 0;
    if (size != 12) {
        const auto compression = static_cast<std::int32_t>(in.Next(4));
        // Only compression 0 (none) and 3 (bit fields) remain.
        if (compression == 1 || compression == 2 || compression >= 4) return std::nullopt;
        const bool wide = header.bitsPerPixel == 16 || header.bitsPerPixel == 32;
        if (compression == kBitFields && !wide) return std::nullopt;
        in.Skip(4);  // image size
        const auto x = static_cast<std::int32_t>(in.Next(4));
        const auto y = static_cast<std::int32_t>(in.Next(4));
        header.resolution = ImageResolution::PerMetre(x, y);
        in.Skip(8);  // colours used and important
        if (size == 40 || size == 56) {
            if (size == 56) in.Skip(16);
            if (wide) {
                if (compression == 0) {
                    SetDefaultMasks(header, compression);
                } else if (compression == kBitFields) {
                    // Behind the header, also for a 56-byte one whose own
                    // masks are skipped.
                    header.red = in.Next(4);
                    header.green = in.Next(4);
                    header.blue = in.Next(4);
                    extra = 12;
                    // Three equal masks cannot tell the channels apart.
                    if (header.red == header.green && header.green == header.blue)
                        return std::nullopt;
                } else {
                    return std::nullopt;
                }
            }
        } else {
            // The 108- and 124-byte headers state their own masks, but without compression the
            // implied ones replace them.
            header.red = in.Next(4);
            header.green = in.Next(4);
            header.blue = in.Next(4);
            header.alpha = in.Next(4);
            if (compression != kBitFields) SetDefaultMasks(header, compression);
        }
    }
    // For example, a 40-byte header followed by bit-field masks ends at 14 + 40 + 12 = 66.
    header.headerEnd = static_cast<std::int64_t>(kFileHeader) + size + extra;
    if (in.Short() || file.Size() < static_cast<std::uint64_t>(header.headerEnd))
        return std::nullopt;
    return header;
}

int BmpHeader::Channels() const noexcept {
    // A 24-bit file whose alpha mask is 0xFF000000 still has 3 channels.
    if (bitsPerPixel == 24 && alpha == 0xFF000000u) return 3;
    return alpha != 0 ? 4 : 3;
}

std::uint64_t BmpHeader::Rows() const noexcept {
    // A negative height marks rows stored top-down; the count is its magnitude.
    return static_cast<std::uint64_t>(height < 0 ? -height : height);
}

std::uint64_t BmpHeader::RowStride() const noexcept {
    // Each row is padded to a multiple of 4 bytes; for example, 3 pixels at 24 bits give (72 + 31)
    // / 32 * 4 = 12.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) /
           32 * 4;
}

}  // namespace qv::platform
