#include "platform/pdf/PngImageReader.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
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
    std::size_t rowBytes = 0;  // as stored, without the filter byte
    int channels = 0;          // after decoding
    int decodedBits = 0;
    ImageResolution resolution;
};

struct Source {
    std::string_view bytes;
    std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->position) png_error(png, "unexpected end of file");
    std::memcpy(out, source->bytes.data() + source->position, length);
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

// Reads the chunks before the image data. Unless the data can pass
// through, decodes all pixels into pixels as well, alpha included.
bool ReadPng(Source& source, ReadStruct& rs, Info& info, std::vector<unsigned char>& pixels,
             std::vector<png_bytep>& rows) {
    png_structp png = rs.png();
    png_infop pinfo = rs.info();
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, &source, ReadBytes);
    png_read_info(png, pinfo);
    int interlace = 0;
    png_get_IHDR(png, pinfo, &info.width, &info.height, &info.bitDepth, &info.colorType, &interlace,
                 nullptr, nullptr);
    if (std::int64_t{info.width} * info.height > PdfImage::kMaxPixels) return false;
    info.rowBytes = png_get_rowbytes(png, pinfo);

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        info.resolution = ImageResolution::PerMetre(resX, resY);

    bool transparency = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    info.passThrough = CanPassThrough(info.colorType, interlace, transparency);
    if (info.passThrough) return true;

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

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The concatenated payload of the IDAT chunks, each chunk's CRC checked as
// libpng would; nothing when a chunk is cut short or damaged.
std::shared_ptr<Buffer> ImageData(std::string_view bytes) {
    struct Chunk {
        std::size_t at;
        std::size_t length;
    };
    std::vector<Chunk> chunks;
    std::size_t total = 0;
    for (std::size_t at = 8; bytes.size() - at >= 12;) {
        std::size_t length = BigEndian32(bytes, at);
        if (length > bytes.size() - at - 12) return nullptr;
        auto type = bytes.substr(at + 4, 4);
        if (type == "IDAT") {
            auto crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + at + 4),
                             static_cast<uInt>(length + 4));
            if (crc != BigEndian32(bytes, at + 8 + length)) return nullptr;
            chunks.push_back({at + 8, length});
            total += length;
        } else if (!chunks.empty() || type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (chunks.empty()) return nullptr;
    auto data = std::make_shared<Buffer>(total);
    std::size_t done = 0;
    for (const auto& c : chunks) {
        std::memcpy(data->getBuffer() + done, bytes.data() + c.at, c.length);
        done += c.length;
    }
    return data;
}

// Inflates the image data without keeping it: the stream must end properly
// (its checksum verified) after at least all rows, each row starting with a
// valid PNG filter type. Much cheaper than undoing the filters as well.
bool SoundImageData(const Buffer& data, std::size_t rowBytes, std::size_t rows) {
    if (data.getSize() > UINT32_MAX) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<unsigned char> scratch(1 << 18);
    stream.next_in = const_cast<Bytef*>(data.getBuffer());
    stream.avail_in = static_cast<uInt>(data.getSize());
    const std::size_t stride = rowBytes + 1;
    const std::size_t expected = stride * rows;
    std::size_t produced = 0;
    int rc = Z_OK;
    bool filtersValid = true;
    while (rc == Z_OK) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        std::size_t got = scratch.size() - stream.avail_out;
        // The filter bytes that fall into this piece.
        std::size_t first = (produced + stride - 1) / stride * stride;
        for (std::size_t at = first; at < produced + got && at < expected; at += stride)
            filtersValid = filtersValid && scratch[at - produced] <= 4;
        produced += got;
        if (rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && stream.avail_in == 0)) break;
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END && filtersValid && produced >= expected;
}

}  // namespace

bool PngImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<PdfImage> PngImageReader::Read(std::string_view bytes) {
    ReadStruct rs;
    if (!rs.Valid()) return std::nullopt;
    Source source{bytes, 0};
    Info info;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    if (!ReadPng(source, rs, info, pixels, rows)) return std::nullopt;

    if (!info.passThrough) {
        auto image = FlateImageEncoder::Encode(pixels.data(), static_cast<int>(info.width),
                                               static_cast<int>(info.height), info.channels,
                                               info.decodedBits);
        if (image) image->resolution = info.resolution;
        return image;
    }

    PdfImage image;
    image.width = static_cast<int>(info.width);
    image.height = static_cast<int>(info.height);
    image.bitsPerComponent = info.bitDepth;
    image.filter = PdfImage::Filter::Flate;
    image.pngPredictor = true;
    image.resolution = info.resolution;
    if (info.colorType == PNG_COLOR_TYPE_GRAY) {
        image.colorSpace = PdfImage::ColorSpace::Gray;
    } else if (info.colorType == PNG_COLOR_TYPE_RGB) {
        image.colorSpace = PdfImage::ColorSpace::Rgb;
    } else {
        png_colorp colors = nullptr;
        int count = 0;
        if (png_get_PLTE(rs.png(), rs.info(), &colors, &count) == 0 || count <= 0)
            return std::nullopt;
        image.colorSpace = PdfImage::ColorSpace::Indexed;
        for (int i = 0; i < count; ++i) {
            image.palette.push_back(static_cast<char>(colors[i].red));
            image.palette.push_back(static_cast<char>(colors[i].green));
            image.palette.push_back(static_cast<char>(colors[i].blue));
        }
    }
    image.data = ImageData(bytes);
    if (!image.data || !SoundImageData(*image.data, info.rowBytes, info.height))
        return std::nullopt;
    return image;
}

}  // namespace qv::platform
