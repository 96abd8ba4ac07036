#include "platform/pdf/JpegImageReader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/pdf/ExifResolution.h"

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

ImageResolution ExifOf(const jpeg_decompress_struct& cinfo) noexcept {
    for (auto* marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        std::string_view payload(reinterpret_cast<const char*>(marker->data), marker->data_length);
        auto resolution = ReadExifResolution(payload);
        if (resolution.unit != ImageResolution::Unit::None) return resolution;
    }
    return {};
}

bool ReadHeader(std::string_view bytes, Header& header) noexcept {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        header.width = static_cast<int>(cinfo.image_width);
        header.height = static_cast<int>(cinfo.image_height);
        header.components = cinfo.num_components;
        header.precision = cinfo.data_precision;
        header.adobe = cinfo.saw_Adobe_marker != 0;
        // The JFIF density is what JPEG tools read and write; Exif only
        // stands in when JFIF states none.
        header.resolution = JfifResolution(cinfo);
        if (header.resolution.unit == ImageResolution::Unit::None)
            header.resolution = ExifOf(cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// Whether the file runs, segment by segment and through its entropy-coded
// data, to an end-of-image marker. The data goes into the PDF undecoded, so
// this is the one check that a file cut short (a broken download) is not
// drawn as half a picture over grey. Markers are found as a decoder finds
// them, without decoding anything.
bool RunsToEndOfImage(std::string_view bytes) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 2;  // after SOI
    while (at < size) {
        // Bytes outside segments are entropy-coded data (or garbage a
        // decoder skips); the next marker is the next 0xFF with a code.
        const void* found = std::memchr(data + at, 0xFF, size - at);
        if (found == nullptr) return false;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data) + 1;
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const unsigned code = data[at++];
        if (code == 0xD9) return true;  // EOI
        // A stuffed 0x00, restart markers, TEM and SOI carry no segment.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD8) || code == 0x01) continue;
        if (size - at < 2) return false;
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2 || length > size - at) return false;  // cut inside a segment
        at += length;
    }
    return false;
}

}  // namespace

bool JpegImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::optional<PdfImage> JpegImageReader::Read(std::shared_ptr<Buffer> file) {
    if (!file) return std::nullopt;
    Header header;
    std::string_view bytes(reinterpret_cast<const char*>(file->getBuffer()), file->getSize());
    if (!ReadHeader(bytes, header)) return std::nullopt;
    // DCTDecode in PDF carries 8-bit samples only.
    if (header.precision != 8 || header.width <= 0 || header.height <= 0) return std::nullopt;
    if (!RunsToEndOfImage(bytes)) return std::nullopt;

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
    image.data = std::move(file);
    image.resolution = header.resolution;
    return image;
}

}  // namespace qv::platform
