#include "platform/pdf/StbImageReader.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "platform/pdf/FlateImageEncoder.h"

namespace qv::platform {
namespace {

struct StbFree {
    void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

std::int32_t LittleEndian32(std::string_view bytes, std::size_t at) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// A BMP's info header (40 bytes or longer) carries pixels per metre.
ImageResolution BmpResolution(std::string_view bytes) noexcept {
    constexpr std::size_t kInfoHeader = 14;
    if (bytes.size() < kInfoHeader + 40 || bytes.substr(0, 2) != "BM") return {};
    if (LittleEndian32(bytes, kInfoHeader) < 40) return {};
    return ImageResolution::PerMetre(LittleEndian32(bytes, kInfoHeader + 24),
                                     LittleEndian32(bytes, kInfoHeader + 28));
}

}  // namespace

std::optional<PdfImage> StbImageReader::Read(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return std::nullopt;
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > PdfImage::kMaxPixels)
        return std::nullopt;

    std::unique_ptr<unsigned char, StbFree> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!pixels) return std::nullopt;
    auto image = FlateImageEncoder::Encode(pixels.get(), width, height, channels, 8);
    if (image) image->resolution = BmpResolution(bytes);
    return image;
}

}  // namespace qv::platform
