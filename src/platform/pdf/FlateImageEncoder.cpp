/*
 * Turns rows of interleaved 8- or 16-bit samples into a PDF image. The colour is Flate-compressed
 * behind the PNG Up predictor, and any alpha is compressed unfiltered into a separate stream. Each
 * AddRow splits colour from alpha, subtracts the previous row byte by byte, and deflates the
 * colour into its scratch file and the alpha into the mask file. Finish closes both streams and
 * drops the mask when every alpha sample was 0xFF. Each stream is written after what its scratch
 * file already held and is returned as the range of bytes it added.
 */
#include "platform/pdf/FlateImageEncoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv::platform {
namespace {

// Page images are large; a fast level keeps the merge quick, the PNG "Up"
// filter in front of it keeps the output small.
constexpr int kLevel = 3;
constexpr unsigned char kPngFilterUp = 2;
constexpr std::size_t kChunk = std::size_t{1} << 16;

// Splits interleaved pixels into colour and alpha samples; the sizes known
// at compile time make this a plain copy loop rather than two calls a pixel.
template <std::size_t ColorBytes, std::size_t AlphaBytes>
void Split(const unsigned char* row, std::size_t columns, unsigned char* color,
           unsigned char* alpha) noexcept {
    for (std::size_t x = 0; x < columns; ++x) {
        const unsigned char* pixel = row + x * (ColorBytes + AlphaBytes);
        for (std::size_t i = 0; i < ColorBytes; ++i) color[x * ColorBytes + i] = pixel[i];
        for (std::size_t i = 0; i < AlphaBytes; ++i)
            alpha[x * AlphaBytes + i] = pixel[ColorBytes + i];
    }
}

}  // namespace

// start_ marks where this stream begins in a scratch file that may already hold others, so Finish
// returns only this stream's bytes.
FlateImageEncoder::Deflater::Deflater(ScratchFile& out) : out_(out), start_(out.Size()) {
    if (deflateInit(&stream_, kLevel) != Z_OK) throw std::runtime_error("deflateInit failed");
    buffer_.resize(kChunk);
}

FlateImageEncoder::Deflater::~Deflater() {
    deflateEnd(&stream_);
}

void FlateImageEncoder::Deflater::Add(const unsigned char* data, std::size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    int rc;
    // deflate is called again while it fills the whole buffer, because more output may be pending.
    // When finishing, it is also called until it reports the end of the stream.
    do {
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        rc = deflate(&stream_, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        out_.Write(buffer_.data(), buffer_.size() - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

FileData FlateImageEncoder::Deflater::Finish() {
    Add(nullptr, 0, Z_FINISH);
    out_.Flush();
    return out_.Since(start_);
}

bool FlateImageEncoder::CanEncode(int width, int channels, int bitsPerSample) noexcept {
    return width > 0 && channels >= 1 && channels <= 4 &&
           (bitsPerSample == 8 || bitsPerSample == 16);
}

FlateImageEncoder::FlateImageEncoder(int width, int channels, int bitsPerSample, ScratchFile& color,
                                     ScratchFile& mask)
    : width_(width),
      bits_(bitsPerSample),
      hasAlpha_(channels == 2 || channels == 4),
      sampleBytes_(static_cast<std::size_t>(bitsPerSample / 8)),
      colorBytes_(static_cast<std::size_t>(channels - (hasAlpha_ ? 1 : 0)) * sampleBytes_),
      color_(color) {
    if (!CanEncode(width, channels, bitsPerSample))
        throw std::invalid_argument("image shape not supported");
    const auto columns = static_cast<std::size_t>(width);
    // previous_ starts as zeros, so the first row is stored unchanged.
    previous_.assign(columns * colorBytes_, 0);
    current_.resize(columns * colorBytes_);
    filtered_.resize(1 + columns * colorBytes_);
    // Every row shares this filter byte; only the bytes after it are rewritten.
    filtered_[0] = kPngFilterUp;
    if (hasAlpha_) {
        alpha_.resize(columns * sampleBytes_);
        mask_.emplace(mask);
    }
}

FlateImageEncoder::~FlateImageEncoder() = default;

void FlateImageEncoder::AddRow(const unsigned char* row) {
    const auto columns = static_cast<std::size_t>(width_);
    if (!hasAlpha_) {
        std::memcpy(current_.data(), row, current_.size());
    } else if (sampleBytes_ == 1) {
        if (colorBytes_ == 3)
            Split<3, 1>(row, columns, current_.data(), alpha_.data());
        else
            Split<1, 1>(row, columns, current_.data(), alpha_.data());
    } else {
        if (colorBytes_ == 6)
            Split<6, 2>(row, columns, current_.data(), alpha_.data());
        else
            Split<2, 2>(row, columns, current_.data(), alpha_.data());
    }
    const unsigned char* current = current_.data();
    const unsigned char* previous = previous_.data();
    unsigned char* filtered = filtered_.data() + 1;
    // Unsigned byte subtraction wraps modulo 256, as the Up filter defines, and this also holds
    // for the bytes of 16-bit samples.
    for (std::size_t i = 0, n = current_.size(); i < n; ++i)
        filtered[i] = static_cast<unsigned char>(current[i] - previous[i]);
    color_.Add(filtered_.data(), filtered_.size());
    if (hasAlpha_) {
        // Once a non-opaque alpha has been seen, later rows skip the scan.
        opaque_ = opaque_ && std::all_of(alpha_.begin(), alpha_.end(),
                                         [](unsigned char b) { return b == 0xFF; });
        mask_->Add(alpha_.data(), alpha_.size());
    }
    // Swapping makes this row the next row's previous one without copying.
    current_.swap(previous_);
    ++height_;
}

PdfImage FlateImageEncoder::Finish() {
    if (height_ == 0) throw std::invalid_argument("image without rows");
    PdfImage image;
    image.width = width_;
    image.height = height_;
    image.bitsPerComponent = bits_;
    // One colour sample per pixel means gray.
    image.colorSpace =
        colorBytes_ == sampleBytes_ ? PdfImage::ColorSpace::Gray : PdfImage::ColorSpace::Rgb;
    image.filter = PdfImage::Filter::Flate;
    image.pngPredictor = true;
    image.data = color_.Finish();
    if (hasAlpha_) {
        auto mask = mask_->Finish();
        if (!opaque_) image.softMask = std::move(mask);
    }
    return image;
}

}  // namespace qv::platform
