#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Image files written byte by byte, for fixtures whose fault lies in what
// the header claims or in how the compressed data go on: sizes no encoder
// writes, streams past the image, chunks of one byte, LZW codes of the
// longest strings.
namespace qv::test {

// A PNG: signature, header, the chunks given (a palette, say), the
// compressed stream cut into IDAT chunks of chunkBytes, and the end.
std::string HandMadePng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                        bool interlaced, const std::string& stream,
                        std::size_t chunkBytes = SIZE_MAX, const std::string& chunks = "");
std::string PngChunk(const char* type, const std::string& data);
// A zlib stream of data.
std::string Zlib(const std::string& data);
// The rows of a 40 x 20 8-bit RGB (or, with alpha, opaque RGBA) image, red
// left, blue right, each row behind its filter byte (none); interlaced,
// the rows of each of the seven passes in turn.
std::string RedBlueRows(bool alpha = false, bool interlaced = false);

// A GIF of one image at the top left of its screen, with a four-colour
// palette (red, blue, white, black) and its LZW data: codes packed as a
// decoder reads them (their size growing with the table) into blocks.
// cutAt, when given, ends the file after that many bytes of the image's
// data blocks.
std::string HandMadeGif(std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t width,
                        std::uint16_t height, const std::vector<int>& codes,
                        std::size_t cutAt = SIZE_MAX);
// Codes that draw a 40 x 20 image red left, blue right, one literal a pixel.
std::vector<int> RedBlueGifCodes();
// Codes whose strings are the longest the table holds, drawing about
// strings x 4,000 pixels of red.
std::vector<int> LongestGifStrings(std::size_t strings);
constexpr int kGifEnd = 5;  // the end-of-data code for this palette

// A BMP as stored: a file header, an info header of infoSize bytes (12,
// 40, 56, 108 or 124), the masks (red, green, blue and, in a header of 108
// or more, alpha) in it or, for 40 and 56, behind it when given, the
// palette entries as stored, and the rows from the offset stated (right
// behind the palette unless given).
struct BmpFile {
    std::uint32_t infoSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;
    std::string palette;
    std::int64_t offset = -1;
    std::string rows;

    std::string Headers() const;
    std::string Bytes() const { return Headers() + rows; }
};

// A GIF of any shape: screen, palettes (RGB triples, padded with black to
// the size the file states), extensions before the image, and one frame's
// LZW codes. cutAt, when given, ends the file after that many bytes of the
// frame's data blocks; otherwise `after` follows them.
struct GifParts {
    std::uint16_t screenWidth = 0, screenHeight = 0;
    unsigned char background = 0;
    std::string globalPalette;
    std::string extensions;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    bool interlaced = false;
    std::string localPalette;
    int minimumCodeSize = 2;
    std::vector<int> codes;
    std::size_t cutAt = SIZE_MAX;
    std::string after = std::string("\0;", 2);
};
std::string HandMadeGif(const GifParts& parts);
// The codes an LZW encoder writes for these palette indexes: a clear code
// first, a clear code whenever the table is full (or, with clearWhenFull
// false, codes of the full table from then on), the end code last.
std::vector<int> GifCodesOf(const std::vector<unsigned char>& indexes, int minimumCodeSize,
                            bool clearWhenFull = true);
// A graphic control extension; transparent < 0 for none.
std::string GifGraphicControl(int transparent);

// A 24-bit BMP, red left, blue right; its header may claim another size.
std::string HandMadeBmp(std::uint32_t width, std::uint32_t height);
std::string BmpHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bits = 24);

}  // namespace qv::test
