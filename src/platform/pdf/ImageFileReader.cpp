/*
 * Opens an image file as a PageFileStream after checking that it is a regular, non-empty file no
 * larger than maxBytes. It hands the stream to the first reader whose LooksLike accepts the file's
 * leading bytes, trying JPEG, PNG, BMP, then GIF.
 */
#include "platform/pdf/ImageFileReader.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/PathText.h"
#include "platform/pdf/BmpImageReader.h"
#include "platform/pdf/GifImageReader.h"
#include "platform/pdf/JpegImageReader.h"
#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PngImageReader.h"

namespace qv::platform {

std::optional<PdfImage> ImageFileReader::Read(const std::string& path, std::uint64_t maxBytes,
                                              const std::shared_ptr<PageFileReader>& reader,
                                              ImageScratch& scratch) {
    const auto file = base::PathText::From(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    // file_size reports failure through ec, so ec is tested before size is trusted; an empty file
    // has no leading bytes to match.
    if (ec || size > maxBytes || size == 0) return std::nullopt;
    PageFileStream stream(file, size, reader);
    char head[8] = {};
    const auto got = stream.ReadAt(0, head, sizeof head);
    // A file shorter than 8 bytes gives a view of only the bytes read, not of the zeroed rest of
    // head.
    std::string_view bytes(head, got);
    if (JpegImageReader::LooksLike(bytes)) return JpegImageReader::Read(stream);
    if (PngImageReader::LooksLike(bytes)) return PngImageReader::Read(stream, scratch);
    if (BmpImageReader::LooksLike(bytes)) return BmpImageReader::Read(stream, scratch);
    if (GifImageReader::LooksLike(bytes)) return GifImageReader::Read(stream, scratch);
    return std::nullopt;  // an icon or a wireless bitmap: not drawn
}

}  // namespace qv::platform
