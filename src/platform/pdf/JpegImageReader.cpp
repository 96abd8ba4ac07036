#include "platform/pdf/JpegImageReader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/ExifResolution.h"
#include "platform/pdf/ImageRefusal.h"

namespace qv::platform {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// What the header says; trivially destructible so that libjpeg's error exit
// (a longjmp) skips nothing.
struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    bool adobe = false;
    ImageResolution resolution;
};

ImageResolution JfifResolution(const jpeg_decompress_struct& cinfo) noexcept {
    if (!cinfo.saw_JFIF_marker) return {};
    switch (cinfo.density_unit) {
        case 1:
            return ImageResolution::PerInch(cinfo.X_density, cinfo.Y_density);
        case 2:  // per centimetre
            return ImageResolution::PerMetre(cinfo.X_density * 100.0, cinfo.Y_density * 100.0);
        default:  // an aspect ratio only
            return {};
    }
}

// libjpeg's source: the page file through the merge's reader.
// Trivially destructible, for libjpeg's error exit (a longjmp).
struct FileSource {
    jpeg_source_mgr pub;
    PageFileStream* file;
    JOCTET* buffer;
    std::size_t capacity;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    std::size_t got = source->file->Read(source->buffer, source->capacity);
    if (got == 0) {  // as libjpeg's own sources do: an end of image stands in
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    const auto n = static_cast<std::size_t>(count);
    if (n <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += n;
        source->pub.bytes_in_buffer -= n;
        return;
    }
    source->file->Seek(source->file->Position() + (n - source->pub.bytes_in_buffer));
    source->pub.bytes_in_buffer = 0;
}

// Reads the header only. No marker is kept (the Exif segment is found by
// MarkersOf), so a file of many large segments costs nothing to hold.
bool ReadHeader(PageFileStream& file, JOCTET* buffer, std::size_t capacity, Header& header) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    FileSource source;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.file = &file;
    source.buffer = buffer;
    source.capacity = capacity;
    cinfo.src = &source.pub;
    file.Seek(0);
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        header.width = static_cast<int>(cinfo.image_width);
        header.height = static_cast<int>(cinfo.image_height);
        header.components = cinfo.num_components;
        header.precision = cinfo.data_precision;
        header.adobe = cinfo.saw_Adobe_marker != 0;
        header.resolution = JfifResolution(cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// The file read front to back in pieces.
class ByteCursor {
  public:
    explicit ByteCursor(PageFileStream& file) : file_(file), buffer_(std::size_t{1} << 16) {
        file_.Seek(0);
    }
    std::uint64_t Position() const noexcept { return file_.Position() - (end_ - at_); }
    // The next byte, or -1 at the file's end.
    int Next() {
        if (at_ == end_ && !Fill()) return -1;
        return buffer_[at_++];
    }
    // Moves past the next 0xFF; false when there is none.
    bool FindMarkerByte() {
        for (;;) {
            if (at_ == end_ && !Fill()) return false;
            const void* found = std::memchr(buffer_.data() + at_, 0xFF, end_ - at_);
            if (found != nullptr) {
                at_ = static_cast<std::size_t>(static_cast<const unsigned char*>(found) -
                                               buffer_.data()) +
                      1;
                return true;
            }
            at_ = end_;
        }
    }
    void Skip(std::uint64_t count) {
        if (count <= end_ - at_) {
            at_ += static_cast<std::size_t>(count);
            return;
        }
        file_.Seek(Position() + count);
        at_ = end_ = 0;
    }

  private:
    bool Fill() {
        end_ = file_.Read(buffer_.data(), buffer_.size());
        at_ = 0;
        return end_ > 0;
    }

    PageFileStream& file_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

struct Markers {
    bool endOfImage = false;  // the file runs to an end-of-image marker
    std::string exif;         // the first Exif segment before the image data
};

// Follows the file, segment by segment and through its entropy-coded data,
// to an end-of-image marker. The data goes into the PDF undecoded, so this
// is the one check that a file cut short (a broken download) is not drawn
// as half a picture over grey. Markers are found as a decoder finds them,
// without decoding anything.
Markers MarkersOf(PageFileStream& file) {
    Markers markers;
    ByteCursor cursor(file);
    cursor.Skip(2);  // SOI
    bool imageData = false;
    while (cursor.FindMarkerByte()) {
        int code = cursor.Next();
        while (code == 0xFF) code = cursor.Next();  // fill bytes
        if (code < 0) return markers;
        if (code == 0xD9) {  // EOI
            markers.endOfImage = true;
            return markers;
        }
        // A stuffed 0x00, restart markers, TEM and SOI carry no segment.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD8) || code == 0x01) continue;
        const int high = cursor.Next();
        const int low = cursor.Next();
        if (high < 0 || low < 0) return markers;
        const auto length =
            (static_cast<std::uint64_t>(high) << 8) | static_cast<std::uint64_t>(low);
        if (length < 2 || length - 2 > file.Size() - cursor.Position())
            return markers;                  // cut inside a segment
        if (code == 0xDA) imageData = true;  // SOS
        if (code == 0xE1 && !imageData && markers.exif.empty()) {
            std::string payload;
            for (std::uint64_t i = 2; i < length; ++i)
                payload.push_back(static_cast<char>(cursor.Next()));
            if (payload.compare(0, 6, std::string_view("Exif\0\0", 6)) == 0)
                markers.exif = std::move(payload);
        } else {
            cursor.Skip(length - 2);
        }
    }
    return markers;
}

}  // namespace

bool JpegImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::optional<PdfImage> JpegImageReader::Read(PageFileStream& file) {
    Header header;
    std::vector<JOCTET> buffer(std::size_t{1} << 16);
    if (!ReadHeader(file, buffer.data(), buffer.size(), header)) return std::nullopt;
    // DCTDecode in PDF carries 8-bit samples only.
    if (header.precision != 8 || header.width <= 0 || header.height <= 0) return std::nullopt;
    // Not decoded here, but by whoever shows the page, all at once.
    if (std::int64_t{header.width} * header.height > PdfImage::kMaxPixels)
        throw ImageRefusal::TooManyPixels(static_cast<std::uint64_t>(header.width),
                                          static_cast<std::uint64_t>(header.height));
    auto markers = MarkersOf(file);
    if (!markers.endOfImage) return std::nullopt;
    // The JFIF density is what JPEG tools read and write; Exif only stands
    // in when JFIF states none.
    if (header.resolution.unit == ImageResolution::Unit::None && !markers.exif.empty())
        header.resolution = ReadExifResolution(markers.exif);

    PdfImage image;
    switch (header.components) {
        case 1:
            image.colorSpace = PdfImage::ColorSpace::Gray;
            break;
        case 3:
            image.colorSpace = PdfImage::ColorSpace::Rgb;
            break;
        case 4:
            image.colorSpace = PdfImage::ColorSpace::Cmyk;
            // Photoshop and ImageMagick store CMYK inverted and mark it
            // with the Adobe segment.
            image.invertedCmyk = header.adobe;
            break;
        default:
            return std::nullopt;
    }
    image.width = header.width;
    image.height = header.height;
    image.bitsPerComponent = 8;
    image.filter = PdfImage::Filter::Dct;
    image.data.file = file.Path();
    image.data.ranges.push_back({0, file.Size()});
    image.resolution = header.resolution;
    return image;
}

}  // namespace qv::platform
