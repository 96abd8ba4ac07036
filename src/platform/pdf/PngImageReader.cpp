#include "platform/pdf/PngImageReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/pdf/FlateImageEncoder.h"

namespace qv::platform {
namespace {

// What the file says; trivially destructible so that libpng's error exit (a
// longjmp) skips nothing.
struct Info {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool passThrough = false;  // the file's own IDAT data can be used
    int channels = 0;          // after decoding
    int decodedBits = 0;
    ImageResolution resolution;
};

struct Source {
    const std::string* bytes;
    std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->bytes->size() - source->position) png_error(png, "unexpected end of file");
    std::memcpy(out, source->bytes->data() + source->position, length);
    source->position += length;
}

void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Owns libpng's read structures on every path, also past an exception.
class ReadStruct {
  public:
    ReadStruct() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~ReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;

    bool Valid() const noexcept { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const noexcept { return png_; }
    png_infop info() const noexcept { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

bool CanPassThrough(int colorType, int interlace, bool transparency) noexcept {
    if (interlace != PNG_INTERLACE_NONE || transparency) return false;
    return colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB ||
           colorType == PNG_COLOR_TYPE_PALETTE;
}

// Decodes the whole file. When its data can pass through, rows are decoded
// one at a time into row and dropped (the decode only proves the data
// sound); otherwise all pixels land in pixels, alpha included.
bool Decode(const std::string& bytes, ReadStruct& rs, Info& info, std::vector<unsigned char>& row,
            std::vector<unsigned char>& pixels, std::vector<png_bytep>& rows) {
    Source source{&bytes, 0};
    png_structp png = rs.png();
    png_infop pinfo = rs.info();
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, &source, ReadBytes);
    png_read_info(png, pinfo);
    int interlace = 0;
    png_get_IHDR(png, pinfo, &info.width, &info.height, &info.bitDepth, &info.colorType, &interlace,
                 nullptr, nullptr);
    if (std::int64_t{info.width} * info.height > PdfImage::kMaxPixels) return false;

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        info.resolution = ImageResolution::PerMetre(resX, resY);

    bool transparency = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    info.passThrough = CanPassThrough(info.colorType, interlace, transparency);
    if (info.passThrough) {
        row.resize(png_get_rowbytes(png, pinfo));
        for (png_uint_32 y = 0; y < info.height; ++y) png_read_row(png, row.data(), nullptr);
        return true;
    }

    png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    info.channels = png_get_channels(png, pinfo);
    info.decodedBits = png_get_bit_depth(png, pinfo);
    std::size_t rowBytes = png_get_rowbytes(png, pinfo);
    pixels.resize(rowBytes * info.height);
    rows.resize(info.height);
    for (png_uint_32 y = 0; y < info.height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    return true;
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The concatenated payload of the first run of IDAT chunks.
std::string ImageData(const std::string& bytes) {
    std::string data;
    bool seen = false;
    for (std::size_t at = 8; bytes.size() - at >= 12;) {
        std::size_t length = BigEndian32(bytes, at);
        if (length > bytes.size() - at - 12) break;
        bool idat = std::string_view(bytes).substr(at + 4, 4) == "IDAT";
        if (idat) {
            data.append(bytes, at + 8, length);
            seen = true;
        } else if (seen) {
            break;
        }
        at += 12 + length;
    }
    return data;
}

}  // namespace

bool PngImageReader::LooksLike(const std::string& bytes) noexcept {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<PdfImage> PngImageReader::Read(const std::string& bytes) {
    ReadStruct rs;
    if (!rs.Valid()) return std::nullopt;
    Info info;
    std::vector<unsigned char> row, pixels;
    std::vector<png_bytep> rows;
    if (!Decode(bytes, rs, info, row, pixels, rows)) return std::nullopt;

    std::optional<PdfImage> image;
    if (info.passThrough) {
        image.emplace();
        image->width = static_cast<int>(info.width);
        image->height = static_cast<int>(info.height);
        image->bitsPerComponent = info.bitDepth;
        image->filter = PdfImage::Filter::Flate;
        image->pngPredictor = true;
        switch (info.colorType) {
            case PNG_COLOR_TYPE_GRAY:
                image->colorSpace = PdfImage::ColorSpace::Gray;
                break;
            case PNG_COLOR_TYPE_RGB:
                image->colorSpace = PdfImage::ColorSpace::Rgb;
                break;
            default: {
                png_colorp colors = nullptr;
                int count = 0;
                if (png_get_PLTE(rs.png(), rs.info(), &colors, &count) == 0 || count <= 0)
                    return std::nullopt;
                image->colorSpace = PdfImage::ColorSpace::Indexed;
                for (int i = 0; i < count; ++i) {
                    image->palette.push_back(static_cast<char>(colors[i].red));
                    image->palette.push_back(static_cast<char>(colors[i].green));
                    image->palette.push_back(static_cast<char>(colors[i].blue));
                }
                break;
            }
        }
        image->data = ImageData(bytes);
        if (image->data.empty()) return std::nullopt;
    } else {
        image = FlateImageEncoder::Encode(pixels.data(), static_cast<int>(info.width),
                                          static_cast<int>(info.height), info.channels,
                                          info.decodedBits);
        if (!image) return std::nullopt;
    }
    image->resolution = info.resolution;
    return image;
}

}  // namespace qv::platform
