#include "platform/pdf/StbImageReader.h"

#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/PageFileRefusal.h"

namespace qv::platform {
namespace {

// Bytes stb holds per pixel while decoding a GIF: the frame (4), its
// background (4) and history (1); other formats take at most 4.
constexpr std::uint64_t kGifBytesPerPixel = 9;
constexpr std::uint64_t kOtherBytesPerPixel = 4;

struct StbFree {
    void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

int ReadCallback(void* user, char* data, int size) {
    auto* file = static_cast<PageFileStream*>(user);
    return size <= 0 ? 0 : static_cast<int>(file->Read(data, static_cast<std::size_t>(size)));
}

void SkipCallback(void* user, int count) {
    auto* file = static_cast<PageFileStream*>(user);
    // stb skips backwards only within what it already read.
    const auto position = static_cast<std::int64_t>(file->Position()) + count;
    file->Seek(position < 0 ? 0 : static_cast<std::uint64_t>(position));
}

int EofCallback(void* user) {
    return static_cast<PageFileStream*>(user)->AtEnd() ? 1 : 0;
}

constexpr stbi_io_callbacks kCallbacks = {ReadCallback, SkipCallback, EofCallback};

std::int32_t LittleEndian32(const unsigned char* bytes) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

// A BMP's info header (40 bytes or longer) carries pixels per metre.
ImageResolution BmpResolution(PageFileStream& file) {
    constexpr std::size_t kInfoHeader = 14;
    unsigned char head[kInfoHeader + 40];
    if (file.ReadAt(0, head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return {};
    if (LittleEndian32(head + kInfoHeader) < 40) return {};
    return ImageResolution::PerMetre(LittleEndian32(head + kInfoHeader + 24),
                                     LittleEndian32(head + kInfoHeader + 28));
}

bool IsGif(PageFileStream& file) {
    char head[4] = {};
    return file.ReadAt(0, head, sizeof head) == sizeof head &&
           std::string_view(head, sizeof head) == "GIF8";
}

}  // namespace

std::optional<PdfImage> StbImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    if (file.Size() == 0 || file.Size() > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    file.Seek(0);
    if (stbi_info_from_callbacks(&kCallbacks, &file, &width, &height, &channels) == 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > static_cast<std::uint64_t>(PdfImage::kMaxPixels))
        throw PageFileRefusal("image has too many pixels");
    const auto perPixel = IsGif(file) ? kGifBytesPerPixel : kOtherBytesPerPixel;
    if (pixels * perPixel > kMaxDecodeBytes) throw PageFileRefusal("image too large to decode");

    file.Seek(0);
    std::unique_ptr<unsigned char, StbFree> decoded(
        stbi_load_from_callbacks(&kCallbacks, &file, &width, &height, &channels, 0));
    if (!decoded || !FlateImageEncoder::CanEncode(width, channels, 8)) return std::nullopt;
    FlateImageEncoder encoder(width, channels, 8, scratch.color, scratch.mask);
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y)
        encoder.AddRow(decoded.get() + static_cast<std::size_t>(y) * rowBytes);
    decoded.reset();
    auto image = encoder.Finish();
    image.resolution = BmpResolution(file);
    return image;
}

}  // namespace qv::platform
