#include "platform/pdf/PngImageReader.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/ImageRefusal.h"

namespace qv::platform {
namespace {

// Ancillary chunks the merge never uses, skipped unread: compressed text and
// profiles would otherwise be inflated into memory, megabytes each.
constexpr png_byte kIgnoredChunks[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0',
                                       'i', 'T', 'X', 't', '\0', 'i', 'C', 'C', 'P', '\0',
                                       's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0',
                                       'h', 'I', 'S', 'T', '\0', 't', 'I', 'M', 'E', '\0'};
constexpr int kIgnoredChunkCount = 8;
// What libpng may keep of the chunks it still reads (palette, transparency).
constexpr png_uint_32 kChunkCacheMax = 64;
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t{1} << 20;

// What the file says; trivially destructible so that libpng's error exit (a
// longjmp) skips nothing.
struct Info {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool passThrough = false;  // the file's own IDAT data can be used
    std::size_t rowBytes = 0;  // as stored, without the filter byte
    int channels = 0;          // after decoding
    int decodedBits = 0;
    std::size_t decodedRowBytes = 0;
    ImageResolution resolution;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* file = static_cast<PageFileStream*>(png_get_io_ptr(png));
    if (file->Read(out, length) != length) png_error(png, "unexpected end of file");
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

// Reads the chunks before the image data; unless the data can pass
// through (and decode does not ask for the rows), sets up decoding as well.
bool ReadHeader(PageFileStream& file, ReadStruct& rs, Info& info, bool decode) {
    png_structp png = rs.png();
    png_infop pinfo = rs.info();
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, &file, ReadBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_read_info(png, pinfo);
    png_get_IHDR(png, pinfo, &info.width, &info.height, &info.bitDepth, &info.colorType,
                 &info.interlace, nullptr, nullptr);
    info.rowBytes = png_get_rowbytes(png, pinfo);

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        info.resolution = ImageResolution::PerMetre(resX, resY);

    bool transparency = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    info.passThrough = !decode && CanPassThrough(info.colorType, info.interlace, transparency);
    if (info.passThrough) return true;

    png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    info.channels = png_get_channels(png, pinfo);
    info.decodedBits = png_get_bit_depth(png, pinfo);
    info.decodedRowBytes = png_get_rowbytes(png, pinfo);
    return true;
}

// Decodes the rows in order into the encoder.
bool EncodeRows(ReadStruct& rs, const Info& info, unsigned char* row, FlateImageEncoder* encoder) {
    png_structp png = rs.png();
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = 0; y < info.height; ++y) {
        png_read_row(png, row, nullptr);
        encoder->AddRow(row);
    }
    return true;
}

// An interlaced image's passes fill every row again: decoded whole first.
bool DecodeWhole(ReadStruct& rs, png_bytep* rows) {
    png_structp png = rs.png();
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

std::optional<PdfImage> Reencode(ReadStruct& rs, const Info& info, ImageScratch& scratch) {
    if (!FlateImageEncoder::CanEncode(static_cast<int>(info.width), info.channels,
                                      info.decodedBits))
        return std::nullopt;
    FlateImageEncoder encoder(static_cast<int>(info.width), info.channels, info.decodedBits,
                              scratch.color, scratch.mask);
    if (info.interlace == PNG_INTERLACE_NONE) {
        std::vector<unsigned char> row(info.decodedRowBytes);
        if (!EncodeRows(rs, info, row.data(), &encoder)) return std::nullopt;
    } else {
        const std::uint64_t held =
            (std::uint64_t{info.decodedRowBytes} + sizeof(png_bytep)) * info.height;
        if (held > PngImageReader::kMaxInterlacedBytes)
            throw ImageRefusal::TooLargeToHold(info.width, info.height, held,
                                               PngImageReader::kMaxInterlacedBytes,
                                               "interlaced PNG", "an interlaced PNG");
        std::vector<unsigned char> pixels(info.decodedRowBytes * info.height);
        std::vector<png_bytep> rows(info.height);
        for (png_uint_32 y = 0; y < info.height; ++y)
            rows[y] = pixels.data() + y * info.decodedRowBytes;
        if (!DecodeWhole(rs, rows.data())) return std::nullopt;
        for (png_uint_32 y = 0; y < info.height; ++y) encoder.AddRow(rows[y]);
    }
    auto image = encoder.Finish();
    image.resolution = info.resolution;
    return image;
}

std::uint32_t BigEndian32(const unsigned char* bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// Inflates the image data as it is handed in, without keeping it, and no
// further than one byte past the image's rows: a stream may claim to go on
// for gigabytes. The stream must end right after the rows, its checksum
// verified, each row starting with a valid PNG filter type. Much cheaper
// than undoing the filters as well.
class ImageDataCheck {
  public:
    enum class Outcome { Exact, PastTheImage, Damaged };

    ImageDataCheck(std::size_t rowBytes, std::uint64_t rows)
        : stride_(rowBytes + 1), expected_(stride_ * rows), scratch_(std::size_t{1} << 18) {
        ok_ = inflateInit(&stream_) == Z_OK;
    }
    ~ImageDataCheck() { inflateEnd(&stream_); }
    ImageDataCheck(const ImageDataCheck&) = delete;
    ImageDataCheck& operator=(const ImageDataCheck&) = delete;

    // How many of the size bytes were taken: fewer once the stream ended,
    // or once it went past the image.
    std::size_t Add(const unsigned char* data, std::size_t size) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        while (Open() && stream_.avail_in > 0) Inflate();
        return size - stream_.avail_in;
    }
    // Whether no more input is wanted.
    bool Done() const noexcept { return !Open(); }
    Outcome Finish() {
        // What zlib still holds back.
        while (Open()) {
            const auto before = produced_;
            Inflate();
            if (produced_ == before) break;
        }
        if (!ok_ || !filtersValid_) return Outcome::Damaged;
        if (produced_ > expected_) return Outcome::PastTheImage;
        return rc_ == Z_STREAM_END && produced_ == expected_ ? Outcome::Exact : Outcome::Damaged;
    }

  private:
    bool Open() const noexcept { return ok_ && rc_ == Z_OK && produced_ <= expected_; }

    void Inflate() {
        // One byte past the rows tells that the stream goes on.
        const auto room = std::min<std::uint64_t>(scratch_.size(), expected_ + 1 - produced_);
        stream_.next_out = scratch_.data();
        stream_.avail_out = static_cast<uInt>(room);
        rc_ = inflate(&stream_, Z_NO_FLUSH);
        const std::uint64_t got = room - stream_.avail_out;
        // The filter bytes that fall into this piece.
        const std::uint64_t first = (produced_ + stride_ - 1) / stride_ * stride_;
        for (std::uint64_t at = first; at < produced_ + got && at < expected_; at += stride_)
            filtersValid_ = filtersValid_ && scratch_[at - produced_] <= 4;
        produced_ += got;
        if (rc_ == Z_BUF_ERROR) rc_ = Z_OK;  // wants more input
        if (rc_ != Z_OK && rc_ != Z_STREAM_END) ok_ = false;
    }

    std::uint64_t stride_;
    std::uint64_t expected_;
    std::vector<unsigned char> scratch_;
    z_stream stream_{};
    bool ok_ = false;
    int rc_ = Z_OK;
    bool filtersValid_ = true;
    std::uint64_t produced_ = 0;
};

// The pieces of the file that make the image data (the IDAT chunks'
// payloads, up to the end of the compressed stream), each chunk's CRC
// checked as libpng would. Nothing when a chunk is cut short or damaged or
// the stream does not hold the image's rows; when the stream goes on past
// them, past says so and the caller decodes the rows instead.
std::optional<FileData> ImageData(PageFileStream& file, const Info& info, bool& past) {
    FileData data;
    data.file = file.Path();
    ImageDataCheck check(info.rowBytes, info.height);
    std::vector<unsigned char> piece(std::size_t{1} << 16);
    unsigned char head[8];
    bool seen = false;
    std::uint64_t total = 0;
    for (std::uint64_t at = 8; file.Size() - at >= 12 && !check.Done();) {
        if (file.ReadAt(at, head, sizeof head) != sizeof head) return std::nullopt;
        const std::uint64_t length = BigEndian32(head);
        if (length > file.Size() - at - 12) return std::nullopt;
        if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            seen = true;
            auto crc = crc32(0L, head + 4, 4);
            std::uint64_t used = 0;
            for (std::uint64_t done = 0; done < length;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
                if (file.ReadAt(at + 8 + done, piece.data(), n) != n) return std::nullopt;
                crc = crc32(crc, piece.data(), static_cast<uInt>(n));
                if (!check.Done()) used += check.Add(piece.data(), n);
                done += n;
            }
            unsigned char stored[4];
            if (file.ReadAt(at + 8 + length, stored, 4) != 4 || crc != BigEndian32(stored))
                return std::nullopt;
            if (used > 0) {
                if (data.ranges.size() == PngImageReader::kMaxDataChunks)
                    throw ImageRefusal::TooManyDataChunks();
                data.ranges.push_back({at + 8, used});
                total += used;
                if (total > PdfImage::kMaxStreamBytes) throw ImageRefusal::StreamTooLarge();
            }
        } else if (seen || std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    if (!seen) return std::nullopt;
    switch (check.Finish()) {
        case ImageDataCheck::Outcome::Exact:
            return data;
        case ImageDataCheck::Outcome::PastTheImage:
            past = true;
            break;
        case ImageDataCheck::Outcome::Damaged:
            break;
    }
    return std::nullopt;
}

std::optional<PdfImage> PassThrough(PageFileStream& file, ReadStruct& rs, const Info& info,
                                    bool& past) {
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
    auto data = ImageData(file, info, past);
    if (!data) return std::nullopt;
    image.data = std::move(*data);
    return image;
}

}  // namespace

bool PngImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<PdfImage> PngImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    bool past = false;
    {
        ReadStruct rs;
        if (!rs.Valid()) return std::nullopt;
        file.Seek(0);
        Info info;
        if (!ReadHeader(file, rs, info, false)) return std::nullopt;
        if (std::uint64_t{info.width} * info.height > PdfImage::kMaxPixels)
            throw ImageRefusal::TooManyPixels(info.width, info.height);
        if (!info.passThrough) return Reencode(rs, info, scratch);
        auto image = PassThrough(file, rs, info, past);
        if (!past) return image;
    }
    // The compressed stream goes on past the image: a browser shows the
    // rows and ignores the rest, so the rows are decoded (and no more) and
    // encoded afresh.
    ReadStruct rs;
    if (!rs.Valid()) return std::nullopt;
    file.Seek(0);
    Info info;
    if (!ReadHeader(file, rs, info, true)) return std::nullopt;
    return Reencode(rs, info, scratch);
}

}  // namespace qv::platform
