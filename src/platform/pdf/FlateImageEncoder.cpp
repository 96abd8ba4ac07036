#include "platform/pdf/FlateImageEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

// Page images are large; a fast level keeps the merge quick, the PNG "Up"
// filter in front of it keeps the output small.
constexpr int kLevel = 3;
constexpr unsigned char kPngFilterUp = 2;

// One zlib stream, fed in pieces.
class Deflater {
  public:
    Deflater() {
        if (deflateInit(&stream_, kLevel) != Z_OK) throw std::runtime_error("deflateInit failed");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Add(const unsigned char* data, std::size_t size) { Run(data, size, Z_NO_FLUSH); }

    std::shared_ptr<Buffer> Finish() {
        Run(nullptr, 0, Z_FINISH);
        auto buffer = std::make_shared<Buffer>(out_.size());
        if (!out_.empty()) std::memcpy(buffer->getBuffer(), out_.data(), out_.size());
        return buffer;
    }

  private:
    void Run(const unsigned char* data, std::size_t size, int flush) {
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        int rc;
        do {
            std::size_t used = out_.size();
            out_.resize(used + kChunk);
            stream_.next_out = reinterpret_cast<unsigned char*>(out_.data() + used);
            stream_.avail_out = kChunk;
            rc = deflate(&stream_, flush);
            out_.resize(used + (kChunk - stream_.avail_out));
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    static constexpr uInt kChunk = 1 << 16;
    z_stream stream_{};
    std::string out_;
};

}  // namespace

std::optional<PdfImage> FlateImageEncoder::Encode(const unsigned char* pixels, int width,
                                                  int height, int channels, int bitsPerSample) {
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) return std::nullopt;
    if (bitsPerSample != 8 && bitsPerSample != 16) return std::nullopt;
    const bool hasAlpha = channels == 2 || channels == 4;
    const std::size_t sampleBytes = static_cast<std::size_t>(bitsPerSample / 8);
    const std::size_t colorChannels = static_cast<std::size_t>(channels - (hasAlpha ? 1 : 0));
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t pixelBytes = static_cast<std::size_t>(channels) * sampleBytes;
    const std::size_t colorBytes = colorChannels * sampleBytes;

    std::vector<unsigned char> previous(columns * colorBytes, 0);
    std::vector<unsigned char> current(columns * colorBytes);
    std::vector<unsigned char> filtered(1 + columns * colorBytes);
    std::vector<unsigned char> alpha(hasAlpha ? columns * sampleBytes : 0);
    Deflater color;
    Deflater mask;
    bool opaque = true;

    filtered[0] = kPngFilterUp;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * columns * pixelBytes;
        for (std::size_t x = 0; x < columns; ++x) {
            const unsigned char* pixel = row + x * pixelBytes;
            std::memcpy(current.data() + x * colorBytes, pixel, colorBytes);
            if (hasAlpha)
                std::memcpy(alpha.data() + x * sampleBytes, pixel + colorBytes, sampleBytes);
        }
        for (std::size_t i = 0; i < current.size(); ++i)
            filtered[1 + i] = static_cast<unsigned char>(current[i] - previous[i]);
        color.Add(filtered.data(), filtered.size());
        if (hasAlpha) {
            opaque = opaque && std::all_of(alpha.begin(), alpha.end(),
                                           [](unsigned char b) { return b == 0xFF; });
            mask.Add(alpha.data(), alpha.size());
        }
        current.swap(previous);
    }

    PdfImage image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = bitsPerSample;
    image.colorSpace = colorChannels == 1 ? PdfImage::ColorSpace::Gray : PdfImage::ColorSpace::Rgb;
    image.filter = PdfImage::Filter::Flate;
    image.pngPredictor = true;
    image.data = color.Finish();
    if (hasAlpha && !opaque) image.softMask = mask.Finish();
    return image;
}

}  // namespace qv::platform
