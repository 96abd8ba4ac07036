#include "platform/pdf/PngImageReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/ImageRefusal.h"
#include "platform/pdf/InterlacedPngRows.h"
#include "platform/pdf/PngDataScan.h"
#include "platform/pdf/PngScanAhead.h"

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
    int storedChannels = 0;
    int channels = 0;  // after decoding
    int decodedBits = 0;
    std::size_t decodedRowBytes = 0;
    ImageResolution resolution;
};

// What libpng reads. Once every row is out, libpng goes on to inflate the
// rest of the stream, whatever its length, before it returns the last row:
// a read from where the rows' compressed bytes end stops it there.
struct Source {
    PageFileStream* file;
    std::uint64_t rowsEnd = UINT64_MAX;
    bool rowsComplete = false;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->file->Position() >= source->rowsEnd) {
        source->rowsComplete = true;
        png_error(png, "all rows read");
    }
    if (source->file->Read(out, length) != length) png_error(png, "unexpected end of file");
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
bool ReadHeader(Source& source, ReadStruct& rs, Info& info, bool decode) {
    png_structp png = rs.png();
    png_infop pinfo = rs.info();
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, &source, ReadBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_read_info(png, pinfo);
    png_get_IHDR(png, pinfo, &info.width, &info.height, &info.bitDepth, &info.colorType,
                 &info.interlace, nullptr, nullptr);
    info.rowBytes = png_get_rowbytes(png, pinfo);
    info.storedChannels = png_get_channels(png, pinfo);

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        info.resolution = ImageResolution::PerMetre(resX, resY);

    bool transparency = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    info.passThrough = !decode && CanPassThrough(info.colorType, info.interlace, transparency);
    if (info.passThrough) return true;

    // Without libpng's interlace handling, which would need the whole image
    // in memory, an interlaced image's passes come as their own rows.
    png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
    png_read_update_info(png, pinfo);
    info.channels = png_get_channels(png, pinfo);
    info.decodedBits = png_get_bit_depth(png, pinfo);
    info.decodedRowBytes = png_get_rowbytes(png, pinfo);
    return true;
}

// The image's filtered rows as stored, filter bytes included: of each of
// the seven passes when interlaced.
std::uint64_t RawBytes(const Info& info) {
    if (info.interlace == PNG_INTERLACE_NONE)
        return (info.rowBytes + 1) * std::uint64_t{info.height};
    const std::uint64_t pixelBits = std::uint64_t(info.storedChannels) * info.bitDepth;
    std::uint64_t bytes = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(info.width, pass);
        const std::uint64_t rows = PNG_PASS_ROWS(info.height, pass);
        if (columns > 0 && rows > 0) bytes += rows * (1 + (columns * pixelBits + 7) / 8);
    }
    return bytes;
}

// Refuses an image past a bound from its header alone.
void CheckBounds(const Info& info) {
    if (std::uint64_t{info.width} * info.height > PdfImage::kMaxPixels)
        throw ImageRefusal::TooManyPixels(info.width, info.height);
    if (info.passThrough) return;
    const std::uint64_t samples = std::uint64_t{info.decodedRowBytes} * info.height;
    if (samples > PdfImage::kMaxSampleBytes)
        throw ImageRefusal::TooManySamples(info.width, info.height, samples);
}

// Decodes count rows in order, handing each to take. libpng may stop
// after the last one is filled in, where the rows' data end.
template <typename Take>
bool DecodeRows(ReadStruct& rs, const Source& source, std::uint64_t count, unsigned char* row,
                Take take) {
    png_structp png = rs.png();
    volatile std::uint64_t done = 0;
    if (setjmp(png_jmpbuf(png))) {
        // Stopped after the last row was filled in.
        if (!source.rowsComplete || done + 1 != count) return false;
        take(row);
        return true;
    }
    while (done < count) {
        png_read_row(png, row, nullptr);
        take(row);
        const std::uint64_t next = done + 1;
        done = next;
    }
    return true;
}

std::optional<PdfImage> Reencode(ReadStruct& rs, const Source& source, const Info& info,
                                 ImageScratch& scratch) {
    if (!FlateImageEncoder::CanEncode(static_cast<int>(info.width), info.channels,
                                      info.decodedBits))
        return std::nullopt;
    FlateImageEncoder encoder(static_cast<int>(info.width), info.channels, info.decodedBits,
                              scratch.color, scratch.mask);
    std::vector<unsigned char> row(info.decodedRowBytes);
    if (info.interlace == PNG_INTERLACE_NONE) {
        if (!DecodeRows(rs, source, info.height, row.data(),
                        [&encoder](const unsigned char* r) { encoder.AddRow(r); }))
            return std::nullopt;
    } else {
        // The passes' rows are put aside, then each image row gathered.
        const auto pixelBytes = std::size_t(info.channels) * (info.decodedBits / 8);
        InterlacedPngRows passes(info.width, info.height, pixelBytes, scratch.color.Edition());
        if (!DecodeRows(rs, source, passes.PassRows(), row.data(),
                        [&passes](const unsigned char* r) { passes.Add(r); }))
            return std::nullopt;
        for (png_uint_32 y = 0; y < info.height; ++y) {
            passes.Next(row.data());
            encoder.AddRow(row.data());
        }
    }
    auto image = encoder.Finish();
    image.resolution = info.resolution;
    return image;
}

std::optional<PdfImage> PassThrough(ReadStruct& rs, const Info& info, FileData data) {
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
    image.data = std::move(data);
    return image;
}

// Reads the header from the file's start; throws PageFileRefusal for an
// image past a bound.
bool ReadBoundedHeader(PageFileStream& file, Source& source, ReadStruct& rs, Info& info,
                       bool decode) {
    file.Seek(0);
    if (!ReadHeader(source, rs, info, decode)) return false;
    CheckBounds(info);
    return true;
}

// The rows must all be there before anything is decoded, and the decoder
// must not read past them; the filter bytes of data passed through are
// checked too.
PngImageReader::ScanPlan PlanOf(const Info& info) {
    return {RawBytes(info), info.passThrough ? info.rowBytes + 1 : 0};
}

}  // namespace

bool PngImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<PngImageReader::ScanPlan> PngImageReader::PlanScan(PageFileStream& file) {
    char head[8] = {};
    if (file.ReadAt(0, head, sizeof head) != sizeof head ||
        !LooksLike(std::string_view(head, sizeof head)))
        return std::nullopt;
    ReadStruct rs;
    if (!rs.Valid()) return std::nullopt;
    Source source{&file};
    Info info;
    try {
        if (!ReadBoundedHeader(file, source, rs, info, false)) return std::nullopt;
    } catch (const PageFileRefusal&) {
        return std::nullopt;
    }
    return PlanOf(info);
}

std::optional<PdfImage> PngImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    std::uint64_t rowsEnd = 0;
    {
        ReadStruct rs;
        if (!rs.Valid()) return std::nullopt;
        Source source{&file};
        Info info;
        if (!ReadBoundedHeader(file, source, rs, info, false)) return std::nullopt;
        const auto plan = PlanOf(info);
        auto scan = scratch.ahead != nullptr ? scratch.ahead->Scan(file, plan.rawBytes, plan.stride)
                                             : PngDataScan::Scan(file, plan.rawBytes, plan.stride);
        if (scan.outcome == PngDataScan::Outcome::Damaged) return std::nullopt;
        if (!info.passThrough) {
            source.rowsEnd = scan.rowsEnd;
            return Reencode(rs, source, info, scratch);
        }
        if (scan.outcome == PngDataScan::Outcome::Exact)
            return PassThrough(rs, info, std::move(scan.data));
        rowsEnd = scan.rowsEnd;
    }
    // The compressed stream goes on past the image: a browser shows the
    // rows and ignores the rest, so the rows are decoded (and no more) and
    // encoded afresh.
    ReadStruct rs;
    if (!rs.Valid()) return std::nullopt;
    Source source{&file};
    Info info;
    if (!ReadBoundedHeader(file, source, rs, info, true)) return std::nullopt;
    source.rowsEnd = rowsEnd;
    return Reencode(rs, source, info, scratch);
}

}  // namespace qv::platform
