#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/pdf/BmpHeader.h"
#include "platform/pdf/PageFileStream.h"

namespace qv::platform {

// Turns a BMP's stored pixels into the interleaved 8-bit samples stb_image
// gives for them: RGB, or RGBA when the file has an alpha mask; palette
// entries, bit-field channels scaled to 8 bits, the fourth bytes of an
// uncompressed 32-bit file read as alpha unless told they are unused.
class BmpRowDecoder {
  public:
    // Nothing for what stb does not decode: a bit count other than 1, 4, 8,
    // 16, 24 or 32, a palette of none or more than 256 entries, rows that
    // do not start where the headers end, masks missing or wider than 8
    // bits.
    static std::optional<BmpRowDecoder> For(const BmpHeader& header, PageFileStream& file);

    // Decodes count pixels from stored bytes whose first byte starts a
    // pixel, into out.
    void Decode(const unsigned char* bytes, std::size_t count, unsigned char* out) const noexcept;

    // The fourth bytes of an uncompressed 32-bit file are all zero: it is
    // opaque.
    void AlphaUnused() noexcept { alphaUnused_ = true; }

  private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
        unsigned char Of(std::uint32_t value) const noexcept;
    };
    enum class Kind { Palette, Bgr, Bgra, Masks };

    Kind kind_ = Kind::Palette;
    int bits_ = 0;
    int channels_ = 3;
    bool alphaUnused_ = false;
    std::array<std::array<unsigned char, 3>, 256> palette_{};
    Channel red_, green_, blue_, alpha_;
};

}  // namespace qv::platform
