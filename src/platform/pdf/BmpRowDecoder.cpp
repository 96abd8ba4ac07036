/*
 * Builds, from a BMP's headers and palette, a decoder that turns stored pixel bytes into 8-bit RGB
 * or RGBA samples. For picks one of four kinds: palette lookup for 1, 4 and 8 bits; a byte swap
 * for 24 bits, and for 32 bits with the standard masks; or per-channel mask extraction for other
 * 16- and 32-bit files. Decode then runs that kind's loop over a run of pixels. The reader may
 * call AlphaUnused before any Decode to make the fourth bytes opaque.
 */
#include "platform/pdf/BmpRowDecoder.h"

namespace qv::platform {
namespace {

// The place of a mask's highest bit (-1 for none), and how many it has.
int HighestBit(std::uint32_t mask) noexcept {
    int bit = -1;
    for (; mask != 0; mask >>= 1) ++bit;
    return bit;
}
int BitCount(std::uint32_t mask) noexcept {
    int bits = 0;
    // Each step clears the lowest set bit, so every set bit is counted, whether the bits are
    // contiguous or not.
    for (; mask != 0; mask &= mask - 1) ++bits;
    return bits;
}

constexpr std::int64_t kFileHeader = 14;
constexpr std::int64_t kMaxPaletteEntries = 256;

// What stb multiplies an n-bit channel by and shifts it right by to spread
// it over 0 to 255.
constexpr unsigned kScale[9] = {0, 0xFF, 0x55, 0x49, 0x11, 0x21, 0x41, 0x81, 0x01};
constexpr int kScaleShift[9] = {0, 0, 0, 1, 0, 2, 4, 6, 0};

std::uint32_t LittleEndian(const unsigned char* bytes, int length) noexcept {
    std::uint32_t value = 0;
    // The last byte goes in first: {0x34, 0x12} gives 0x1234.
    for (int i = length; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

unsigned char BmpRowDecoder::Channel::Of(std::uint32_t value) const noexcept {
    // Moves the mask's highest bit to bit 7, then keeps only its top bits. For example, mask
    // 0xF800 has shift 8 and 5 bits, so the value lands in 0 to 31 before scaling.
    std::uint32_t v = value & mask;
    if (shift < 0)
        v <<= -shift;
    else
        v >>= shift;
    v >>= 8 - bits;
    return static_cast<unsigned char>((v * kScale[bits]) >> kScaleShift[bits]);
}

std::optional<BmpRowDecoder> BmpRowDecoder::For(const BmpHeader& header, PageFileStream& file) {
    BmpRowDecoder decoder;
    const int bits = header.bitsPerPixel;
    decoder.bits_ = bits;
    decoder.channels_ = header.Channels();
    // stb counts the palette's entries from the rows' offset (for a 12-byte
    // header as if it were 24 bytes), and needs the rows right behind the
    // headers when it counts none.
    std::int64_t entries = 0;
    // For example, a 40-byte header, 8 bits and rows at 1078 give (1078 - 14 - 40) >> 2 = 256
    // entries.
    if (header.infoSize == 12) {
        if (bits < 24) entries = (header.offset - kFileHeader - 24) / 3;
    } else if (bits < 16) {
        entries = (header.offset - kFileHeader - header.infoSize) >> 2;
    }
    // When no palette is counted, the rows must start right after the headers; a gap is refused.
    if (entries == 0 && header.offset != header.headerEnd) return std::nullopt;

    if (bits < 16) {
        // A negative count, from rows that start inside the headers, is refused here too.
        if (entries <= 0 || entries > kMaxPaletteEntries) return std::nullopt;
        if (bits != 1 && bits != 4 && bits != 8) return std::nullopt;
        // A 12-byte header stores three bytes per entry and the others four, so at most 256 × 4
        // bytes fit in stored.
        const std::size_t entryBytes = header.infoSize == 12 ? 3 : 4;
        unsigned char stored[kMaxPaletteEntries * 4];
        const auto length = static_cast<std::size_t>(entries) * entryBytes;
        if (file.ReadAt(static_cast<std::uint64_t>(header.headerEnd), stored, length) != length)
            return std::nullopt;
        // Entries the palette lacks stay black.
        for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
            const unsigned char* entry = stored + i * entryBytes;
            // Entries are stored blue first and kept as red, green, blue.
            decoder.palette_[i] = {entry[2], entry[1], entry[0]};
        }
        decoder.kind_ = Kind::Palette;
        return decoder;
    }
    if (bits == 24) {
        decoder.kind_ = Kind::Bgr;
        return decoder;
    }
    if (bits == 32 && header.red == 0xFF0000u && header.green == 0xFF00u && header.blue == 0xFFu &&
        header.alpha == 0xFF000000u) {
        decoder.kind_ = Kind::Bgra;
        return decoder;
    }
    if (bits != 16 && bits != 32) return std::nullopt;
    // The red, green and blue masks must be present. Alpha may be zero, and Decode then outputs
    // opaque alpha.
    if (header.red == 0 || header.green == 0 || header.blue == 0) return std::nullopt;
    for (auto [channel, mask] :
         {std::pair{&decoder.red_, header.red}, std::pair{&decoder.green_, header.green},
          std::pair{&decoder.blue_, header.blue}, std::pair{&decoder.alpha_, header.alpha}}) {
        channel->mask = mask;
        channel->shift = HighestBit(mask) - 7;
        channel->bits = BitCount(mask);
        // kScale and kScaleShift have entries only for 0 to 8 bits.
        if (channel->bits > 8) return std::nullopt;
    }
    decoder.kind_ = Kind::Masks;
    return decoder;
}

void BmpRowDecoder::Decode(const unsigned char* bytes, std::size_t count,
                           unsigned char* out) const noexcept {
    const bool four = channels_ == 4;
    switch (kind_) {
        case Kind::Palette:
            for (std::size_t i = 0; i < count; ++i) {
                unsigned index = 0;
                // 4-bit pixels take the high nibble first, and 1-bit pixels the highest bit first.
                // Pixel 3 of a 4-bit run is bytes[1] & 0x0F.
                if (bits_ == 8)
                    index = bytes[i];
                else if (bits_ == 4)
                    index = (i & 1) != 0 ? bytes[i >> 1] & 0x0F : bytes[i >> 1] >> 4;
                else
                    index = (bytes[i >> 3] >> (7 - (i & 7))) & 1;
                const auto& colour = palette_[index];
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
                if (four) *out++ = 0xFF;
            }
            break;
        case Kind::Bgr:
            for (std::size_t i = 0; i < count; ++i, bytes += 3) {
                *out++ = bytes[2];
                *out++ = bytes[1];
                *out++ = bytes[0];
                if (four) *out++ = 0xFF;
            }
            break;
        case Kind::Bgra:
            for (std::size_t i = 0; i < count; ++i, bytes += 4) {
                *out++ = bytes[2];
                *out++ = bytes[1];
                *out++ = bytes[0];
                *out++ = alphaUnused_ ? 0xFF : bytes[3];
            }
            break;
        case Kind::Masks: {
            // Masked pixels are 2 or 4 little-endian bytes.
            const int length = bits_ / 8;
            for (std::size_t i = 0; i < count; ++i, bytes += length) {
                const auto value = LittleEndian(bytes, length);
                *out++ = red_.Of(value);
                *out++ = green_.Of(value);
                *out++ = blue_.Of(value);
                if (four) *out++ = alpha_.mask != 0 ? alpha_.Of(value) : 0xFF;
            }
            break;
        }
    }
}

}  // namespace qv::platform
