/*
 * Decodes a BMP or a GIF's first frame with stb_image through I/O callbacks over a PageFileStream,
 * then feeds the pixels row by row to a FlateImageEncoder. Before decoding, it bounds the pixel
 * count and stb's memory, rejects a BMP too short for its rows, and for a GIF may have stb read a
 * file prefix followed by a tail held in memory. Sizes come from a first pass with stbi_info. A
 * second Source starting at offset zero does the decode, and any resolution is read from the BMP
 * header last.
 */
#include "platform/pdf/StbImageReader.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/GifFirstFrame.h"
#include "platform/pdf/ImageRefusal.h"

namespace qv::platform {
namespace {

// Bytes stb holds per pixel while decoding a GIF: the frame (4), its
// background (4) and history (1); other formats take at most 4.
constexpr std::uint64_t kGifBytesPerPixel = 9;
constexpr std::uint64_t kOtherBytesPerPixel = 4;

// Deleter that hands stb's pixel buffer back to stb's own free.
struct StbFree {
    void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

// What stb reads: the page file, or its first prefix bytes and then a
// tail made up in memory.
struct Source {
    explicit Source(PageFileStream& from) : file(from) {}

    PageFileStream& file;
    // UINT64_MAX means no prefix is set: every read goes to the file, and the tail is never used.
    std::uint64_t prefix = UINT64_MAX;
    std::string tail;
    std::uint64_t position = 0;

    std::uint64_t Size() const noexcept {
        return prefix == UINT64_MAX ? file.Size() : prefix + tail.size();
    }
};

// Returns how many bytes were copied. A short count from the file stops the read there, so stb
// sees the file's end. For example, with prefix 1000, a 3-byte tail, position 998 and size 10, two
// bytes come from the file and three from the tail, which returns 5 and leaves the position at
// 1003.
int ReadCallback(void* user, char* data, int size) {
    auto* source = static_cast<Source*>(user);
    if (size <= 0) return 0;
    std::size_t done = 0;
    const auto wanted = static_cast<std::size_t>(size);
    if (source->position < source->prefix) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(wanted, source->prefix - source->position));
        done = source->file.ReadAt(source->position, data, n);
        source->position += done;
        if (done < n) return static_cast<int>(done);
    }
    // This runs only when a prefix is set; the file part above has then brought the position up to
    // the prefix.
    if (source->prefix != UINT64_MAX && source->position >= source->prefix) {
        const auto at = source->position - source->prefix;
        if (at < source->tail.size()) {
            const auto n = std::min<std::size_t>(
                wanted - done, source->tail.size() - static_cast<std::size_t>(at));
            std::memcpy(data + done, source->tail.data() + at, n);
            done += n;
            source->position += n;
        }
    }
    return static_cast<int>(done);
}

void SkipCallback(void* user, int count) {
    auto* source = static_cast<Source*>(user);
    // stb skips backwards only within what it already read.
    const auto position = static_cast<std::int64_t>(source->position) + count;
    // A negative count moves back, and the result is clamped at zero.
    source->position = position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

int EofCallback(void* user) {
    auto* source = static_cast<Source*>(user);
    // Size() counts prefix plus tail when a prefix is set, so end of file is where the tail ends.
    return source->position >= source->Size() ? 1 : 0;
}

constexpr stbi_io_callbacks kCallbacks = {ReadCallback, SkipCallback, EofCallback};

std::int32_t LittleEndian32(const unsigned char* bytes) noexcept {
    std::uint32_t value = 0;
    // Builds the value from bytes[3] down to bytes[0]; for example, bytes 28 00 00 00 give 40.
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

// A BMP's info header (40 bytes or longer) carries pixels per metre.
ImageResolution BmpResolution(PageFileStream& file) {
    constexpr std::size_t kInfoHeader = 14;
    unsigned char head[kInfoHeader + 40];
    if (file.ReadAt(0, head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return {};
    // A header shorter than 40 bytes has no resolution fields and gives a default ImageResolution;
    // so does a file without the BM signature, such as a GIF.
    if (LittleEndian32(head + kInfoHeader) < 40) return {};
    return ImageResolution::PerMetre(LittleEndian32(head + kInfoHeader + 24),
                                     LittleEndian32(head + kInfoHeader + 28));
}

// Whether an uncompressed BMP's file is long enough for the rows its header
// claims: stb allocates the whole image before it reads a row, and draws a
// file cut short (a broken download) as a picture over black. Compressed
// ones are told by stb itself.
bool BmpHoldsItsRows(PageFileStream& file) {
    constexpr std::size_t kFileHeader = 14;
    unsigned char head[kFileHeader + 40];
    const auto got = file.ReadAt(0, head, sizeof head);
    // When too little of the header is present to judge, true leaves the decision to stb.
    if (got < kFileHeader + 16 || head[0] != 'B' || head[1] != 'M') return true;
    const auto offset = static_cast<std::uint32_t>(LittleEndian32(head + 10));
    const auto infoSize = static_cast<std::uint32_t>(LittleEndian32(head + kFileHeader));
    std::uint64_t width = 0, height = 0, bits = 0;
    // A 12-byte header holds 16-bit width, height and bit count; longer headers hold 32-bit
    // values, and the height may be negative.
    if (infoSize == 12) {
        width = head[18] | (head[19] << 8);
        height = head[20] | (head[21] << 8);
        bits = head[24] | (head[25] << 8);
    } else {
        if (got < sizeof head) return true;
        const std::uint32_t compression = static_cast<std::uint32_t>(LittleEndian32(head + 30));
        // Other compression values are left to stb, as the function's comment says.
        if (compression != 0 && compression != 3) return true;
        width = static_cast<std::uint64_t>(std::abs(std::int64_t{LittleEndian32(head + 18)}));
        height = static_cast<std::uint64_t>(std::abs(std::int64_t{LittleEndian32(head + 22)}));
        bits = head[28] | (head[29] << 8);
    }
    // Rows are padded to multiples of 4 bytes. For example, width 3 at 24 bits gives (72 + 31) /
    // 32 * 4 = 12 bytes, so with offset 54, a 40-byte header and height 2 the file needs 78 bytes.
    const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
    // A pixel offset that points inside the headers is raised to the end of the headers.
    const std::uint64_t start = std::max<std::uint64_t>(offset, kFileHeader + infoSize);
    return file.Size() >= start + rowBytes * height;
}

bool IsGif(PageFileStream& file) {
    char head[4] = {};
    return file.ReadAt(0, head, sizeof head) == sizeof head &&
           std::string_view(head, sizeof head) == "GIF8";
}

}  // namespace

std::optional<PdfImage> StbImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    // Empty files and files over INT_MAX bytes give nothing without asking stb.
    if (file.Size() == 0 || file.Size() > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    // stbi_info moves this Source's position, so the decode below uses a fresh Source that starts
    // at zero.
    Source header(file);
    if (stbi_info_from_callbacks(&kCallbacks, &header, &width, &height, &channels) == 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // An image that is too large is thrown as an ImageRefusal rather than returned as nothing.
    if (pixels > static_cast<std::uint64_t>(PdfImage::kMaxPixels))
        throw ImageRefusal::TooManyPixels(static_cast<std::uint64_t>(width),
                                          static_cast<std::uint64_t>(height));
    const bool gif = IsGif(file);
    // For example, 6000 × 7000 is 42 million pixels: as a GIF that is 378 million bytes, over the
    // 320 MiB limit, while as a BMP it is 168 million and passes.
    const auto held = pixels * (gif ? kGifBytesPerPixel : kOtherBytesPerPixel);
    if (held > kMaxDecodeBytes)
        throw ImageRefusal::TooLargeToHold(static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height), held,
                                           kMaxDecodeBytes, gif ? "GIF" : "BMP", "a GIF or BMP");

    Source source(file);
    if (gif) {
        // stb reads the first frame only up to its last pixel.
        const auto frame = GifFirstFrame::Measure(file);
        // CutShort gives nothing. Cut has stb read the first Prefix() bytes of the file and then
        // Tail() from memory. Any other ending reads the file as it is.
        if (frame.How() == GifFirstFrame::Ending::CutShort) return std::nullopt;
        if (frame.How() == GifFirstFrame::Ending::Cut) {
            source.prefix = frame.Prefix();
            source.tail = frame.Tail();
        }
    } else if (!BmpHoldsItsRows(file)) {
        return std::nullopt;
    }
    // With 0 requested components, stb returns the file's own channel count, and each row is width
    // × channels bytes.
    std::unique_ptr<unsigned char, StbFree> decoded(
        stbi_load_from_callbacks(&kCallbacks, &source, &width, &height, &channels, 0));
    // When the encoder cannot take this width and channel count at 8 bits, nothing is returned.
    if (!decoded || !FlateImageEncoder::CanEncode(width, channels, 8)) return std::nullopt;
    FlateImageEncoder encoder(width, channels, 8, scratch.color, scratch.mask);
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y)
        encoder.AddRow(decoded.get() + static_cast<std::size_t>(y) * rowBytes);
    // Frees stb's whole-image buffer before Finish, so it is not held alongside what Finish
    // builds.
    decoded.reset();
    auto image = encoder.Finish();
    image.resolution = BmpResolution(file);
    return image;
}

}  // namespace qv::platform
