#include "platform/pdf/ImageFileReader.h"

#include "platform/pdf/FileBytes.h"
#include "platform/pdf/JpegImageReader.h"
#include "platform/pdf/PngImageReader.h"
#include "platform/pdf/StbImageReader.h"

namespace qv::platform {

std::optional<PdfImage> ImageFileReader::Read(const std::string& path, std::uint64_t maxBytes) {
    auto file = ReadFileBytes(path, maxBytes);
    if (!file) return std::nullopt;
    std::string_view bytes(reinterpret_cast<const char*>(file->getBuffer()), file->getSize());
    if (JpegImageReader::LooksLike(bytes)) return JpegImageReader::Read(std::move(file));
    if (PngImageReader::LooksLike(bytes)) return PngImageReader::Read(bytes);
    return StbImageReader::Read(bytes);
}

}  // namespace qv::platform
