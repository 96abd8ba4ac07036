/*
 * Finds the X and Y resolution and their unit in the first image directory of an Exif block. It
 * reads through TiffReader, which reads values of up to four bytes in the block's byte order and
 * gives nothing past the end of the block. A directory entry whose tag or type cannot be read
 * empties the whole result. An unreadable rational, or one with a zero denominator, is only
 * skipped.
 */
#include "platform/pdf/ExifResolution.h"

#include <cstdint>
#include <optional>

namespace qv::platform {
namespace {

constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeRational = 5;
constexpr std::uint16_t kTagXResolution = 0x011A;
constexpr std::uint16_t kTagYResolution = 0x011B;
constexpr std::uint16_t kTagResolutionUnit = 0x0128;

// Bounds-checked reads from the TIFF structure in either byte order.
class TiffReader {
  public:
    TiffReader(std::string_view data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    std::optional<std::uint32_t> Read(std::size_t offset, std::size_t size) const {
        // Written this way so that offset + size cannot overflow.
        if (offset > data_.size() || size > data_.size() - offset) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Big-endian takes the bytes in order and little-endian from the last one, so {0x2A,
            // 0x00} reads as 42 little-endian.
            auto byte = static_cast<std::uint8_t>(data_[offset + (bigEndian_ ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

  private:
    std::string_view data_;
    bool bigEndian_;
};

}  // namespace

ImageResolution ReadExifResolution(std::string_view app1) noexcept {
    constexpr std::string_view kHeader("Exif\0\0", 6);
    if (app1.substr(0, kHeader.size()) != kHeader) return {};
    auto tiff = app1.substr(kHeader.size());
    if (tiff.size() < 8) return {};
    bool bigEndian;
    if (tiff.substr(0, 2) == "MM")
        bigEndian = true;
    else if (tiff.substr(0, 2) == "II")
        bigEndian = false;
    else
        return {};
    TiffReader reader(tiff, bigEndian);
    // The first directory's offset follows the 42 and counts from the start of the TIFF data, as
    // every offset here does.
    if (reader.Read(2, 2) != 42u) return {};
    auto ifd = reader.Read(4, 4);
    auto count = ifd ? reader.Read(*ifd, 2) : std::nullopt;
    if (!count) return {};

    std::optional<double> x, y;
    std::uint32_t unit = 2;  // inches unless stated
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Each 12-byte entry follows a 2-byte count and holds a tag, a type, a count, then a
        // 4-byte value or offset.
        std::size_t entry = std::size_t{*ifd} + 2 + 12 * std::size_t{i};
        auto tag = reader.Read(entry, 2);
        auto type = reader.Read(entry + 2, 2);
        if (!tag || !type) return {};
        if ((*tag == kTagXResolution || *tag == kTagYResolution) && *type == kTypeRational) {
            auto offset = reader.Read(entry + 8, 4);
            auto numerator = offset ? reader.Read(*offset, 4) : std::nullopt;
            auto denominator = offset ? reader.Read(std::size_t{*offset} + 4, 4) : std::nullopt;
            if (!numerator || !denominator || *denominator == 0) continue;
            double value = static_cast<double>(*numerator) / *denominator;
            (*tag == kTagXResolution ? x : y) = value;
        } else if (*tag == kTagResolutionUnit && *type == kTypeShort) {
            // A short sits in the first two bytes of the value field in either byte order.
            if (auto value = reader.Read(entry + 8, 2)) unit = *value;
        }
    }
    if (!x || !y) return {};
    if (unit == 2) return ImageResolution::PerInch(*x, *y);
    // For example, 118 per centimetre becomes 11,800 per metre. Units other than 2 and 3 give no
    // resolution.
    if (unit == 3) return ImageResolution::PerMetre(*x * 100, *y * 100);  // per centimetre
    return {};
}

}  // namespace qv::platform
