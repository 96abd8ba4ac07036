#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pdf/PdfImage.h"
#include "platform/pdf/ScratchFile.h"

namespace qv::platform {

// Turns decoded, interleaved pixels (1 to 4 channels, 8 or 16 bits per
// sample, big-endian; channels 2 and 4 carry alpha), fed one row at a time,
// into a Flate-encoded PDF image whose data goes to scratch files as it is
// made, the alpha samples to a soft mask unless every pixel is opaque. So
// an image of any size costs a few rows of memory.
class FlateImageEncoder {
  public:
    // Throws std::invalid_argument for a shape it cannot encode.
    FlateImageEncoder(int width, int channels, int bitsPerSample, ScratchFile& color,
                      ScratchFile& mask);
    ~FlateImageEncoder();
    FlateImageEncoder(const FlateImageEncoder&) = delete;
    FlateImageEncoder& operator=(const FlateImageEncoder&) = delete;

    void AddRow(const unsigned char* row);
    // The image once all rows are in.
    PdfImage Finish();

    static bool CanEncode(int width, int channels, int bitsPerSample) noexcept;

  private:
    class Deflater {
      public:
        explicit Deflater(ScratchFile& out);
        ~Deflater();
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;
        void Add(const unsigned char* data, std::size_t size, int flush = Z_NO_FLUSH);
        FileData Finish();

      private:
        ScratchFile& out_;
        std::uint64_t start_;
        z_stream stream_{};
        std::vector<unsigned char> buffer_;
    };

    int width_;
    int height_ = 0;
    int bits_;
    bool hasAlpha_;
    bool opaque_ = true;
    std::size_t sampleBytes_;
    std::size_t colorBytes_;  // per pixel
    std::vector<unsigned char> previous_;
    std::vector<unsigned char> current_;
    std::vector<unsigned char> filtered_;
    std::vector<unsigned char> alpha_;
    Deflater color_;
    std::optional<Deflater> mask_;
};

}  // namespace qv::platform
