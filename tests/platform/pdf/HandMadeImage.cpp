/*
 * Builds PNG, GIF and BMP files byte by byte for image fixtures. PNG chunks get a big-endian
 * length and a zlib CRC, and a zlib stream is split across IDAT chunks. Both GIF builders use
 * PackGifCodes, which writes each code at the width a decoder reads it, so callers pick the codes
 * (GifCodesOf, RedBlueGifCodes, LongestGifStrings) and the packer only tracks table growth.
 * BmpFile lays out the file and info headers from its fields, and BmpHeader and HandMadeBmp use
 * its defaults.
 */
#include "platform/pdf/HandMadeImage.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

// Most significant byte first, as PNG lengths, CRCs and IHDR sizes need; each cast keeps the low
// eight bits of its shift.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Writes the low `bytes` bytes, least significant first, and drops the rest, so
// LittleEndian(0x12345, 2) gives 0x45, 0x23.
std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

constexpr int kGifMinimumCodeSize = 2;
// The clear code at minimum code size 2, 1 << 2; the end code is one more.
constexpr int kGifClear = 4;

// Packs codes least significant bit first, at the size a decoder reads each.
std::string PackGifCodes(const std::vector<int>& codes, int minimumCodeSize = kGifMinimumCodeSize) {
    const int clear = 1 << minimumCodeSize;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    // A decoder's state after a clear: codes one bit wider than the minimum, and the next table
    // entry numbered just past clear and end.
    int codeSize = minimumCodeSize + 1;
    int avail = clear + 2;
    int oldCode = -1;
    for (int code : codes) {
        // The code goes out at the current width before the width is updated, since a decoder
        // reads a code and only then adds the entry it defines.
        bits |= static_cast<std::uint32_t>(code) << count;
        count += codeSize;
        while (count >= 8) {
            bytes.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            avail = clear + 2;
            oldCode = -1;
            continue;
        }
        // From the second code after a clear each code adds an entry, and at each power of two the
        // next code is one bit wider, up to 12. At size 2, avail is 6, 7, then 8 after the third
        // code, so the fourth code is 4 bits.
        if (oldCode >= 0) ++avail;
        if ((avail & ((1 << codeSize) - 1)) == 0 && avail <= 0x0FFF) ++codeSize;
        oldCode = code;
    }
    // Flushes the last partial byte, its unused high bits zero.
    if (count > 0) bytes.push_back(static_cast<char>(bits & 0xFF));
    return bytes;
}

}  // namespace

std::string PngChunk(const char* type, const std::string& data) {
    // The CRC covers type and data, not the length field.
    const std::string body = std::string(type, 4) + data;
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return BigEndian32(static_cast<std::uint32_t>(data.size())) + body +
           BigEndian32(static_cast<std::uint32_t>(crc));
}

std::string HandMadePng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                        bool interlaced, const std::string& stream, std::size_t chunkBytes,
                        const std::string& chunks) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // IHDR: width, height, bit depth, colour type, compression and filter method 0, then the
    // interlace flag.
    png +=
        PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) +
                             std::string{static_cast<char>(bitDepth), static_cast<char>(colorType),
                                         0, 0, static_cast<char>(interlaced ? 1 : 0)});
    png += chunks;
    // The last IDAT chunk may be shorter; an empty stream gives no IDAT chunk.
    for (std::size_t at = 0; at < stream.size(); at += chunkBytes)
        png += PngChunk("IDAT", stream.substr(at, chunkBytes));
    return png + PngChunk("IEND", "");
}

std::string Zlib(const std::string& data) {
    // compressBound is the most compress2 can need; compress2 sets size to the bytes written, and
    // the resize trims to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string RedBlueRows(bool alpha, bool interlaced) {
    struct Pass {
        int x, y, dx, dy;
    };
    // Each pass is start x, start y, step x, step y: the seven Adam7 passes, or one pass over
    // every pixel.
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    const std::string red = alpha ? std::string("\xFF\0\0\xFF", 4) : std::string("\xFF\0\0", 3);
    const std::string blue = alpha ? std::string("\0\0\xFF\xFF", 4) : std::string("\0\0\xFF", 3);
    std::string rows;
    for (const auto& pass : passes) {
        if (pass.x >= 40) continue;
        // Each row is filter byte 0 then its pixels. The first pass has rows 0, 8 and 16, each
        // with x = 0, 8, 16 red and 24, 32 blue, 1 + 5 x 3 = 16 bytes without alpha; uninterlaced,
        // 20 rows of 121 bytes give 2,420.
        for (int y = pass.y; y < 20; y += pass.dy) {
            rows.push_back('\0');
            for (int x = pass.x; x < 40; x += pass.dx) rows += x < 20 ? red : blue;
        }
    }
    return rows;
}

std::string HandMadeGif(std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t width,
                        std::uint16_t height, const std::vector<int>& codes, std::size_t cutAt) {
    // Global palette of four colours (size field 1), background 0.
    std::string gif = "GIF89a" + LittleEndian(screenWidth, 2) + LittleEndian(screenHeight, 2) +
                      std::string("\x81\0\0", 3) +
                      std::string("\xFF\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0", 12);
    // Image descriptor: separator, left and top 0, the size, flags 0 (no local palette, not
    // interlaced), then the minimum code size.
    gif += "," + LittleEndian(0, 4) + LittleEndian(width, 2) + LittleEndian(height, 2) +
           std::string(1, '\0') + static_cast<char>(kGifMinimumCodeSize);
    const auto data = PackGifCodes(codes);
    std::string blocks;
    // Sub-blocks of at most 255 bytes, each behind its length byte: 600 bytes give 255, 255 and
    // 90.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const auto piece = data.substr(at, 255);
        blocks += static_cast<char>(piece.size()) + piece;
    }
    // A cut keeps the first cutAt bytes of the blocks, length bytes included, and drops the
    // terminator and trailer.
    if (cutAt != SIZE_MAX) return gif + blocks.substr(0, cutAt);
    return gif + blocks + std::string("\0;", 2);
}

// 800 pixels, each a clear and a literal: 1,600 three-bit codes in 600 bytes, with no end code
// appended.
std::vector<int> RedBlueGifCodes() {
    std::vector<int> codes;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // A clear code before each literal keeps the code size at 3 bits.
            codes.push_back(kGifClear);
            codes.push_back(x < 20 ? 0 : 1);
        }
    }
    return codes;
}

// A round is clear, literal 0, then codes 6 to 4,095, each the code being defined, so code k
// stands for k - 4 zeros; then 4,000 repeats of code 4,095 with the table full. Each round adds
// 8,092 codes, and rounds go on until the code count reaches strings.
std::vector<int> LongestGifStrings(std::size_t strings) {
    std::vector<int> codes;
    while (codes.size() < strings) {
        codes.push_back(kGifClear);
        codes.push_back(0);
        // Each code the one being defined: a string one longer each time.
        for (int code = kGifClear + 2; code <= 0x0FFF; ++code) codes.push_back(code);
        // The longest string again and again, till the table is full.
        for (int i = 0; i < 4000; ++i) codes.push_back(0x0FFF);
    }
    return codes;
}

std::string BmpFile::Headers() const {
    std::string info;
    // A 12-byte core header has two-byte width and height, larger headers four; a negative value
    // keeps its bits through both casts.
    if (infoSize == 12) {
        info = LittleEndian(static_cast<std::uint32_t>(width), 2) +
               LittleEndian(static_cast<std::uint32_t>(height), 2);
    } else {
        info = LittleEndian(static_cast<std::uint32_t>(width), 4) +
               LittleEndian(static_cast<std::uint32_t>(height), 4);
    }
    info += LittleEndian(planes, 2) + LittleEndian(bits, 2);
    std::string behind;
    if (infoSize != 12) {
        // No image size, resolution or colour counts.
        info += LittleEndian(compression, 4) + std::string(20, '\0');
        std::string stated;
        for (auto mask : masks) stated += LittleEndian(mask, 4);
        // Headers of 108 bytes or more hold the masks; smaller ones get them right behind, before
        // the palette.
        if (infoSize >= 108)
            info += stated;
        else
            behind = stated;
    }
    // Pads with zeros, or cuts, to infoSize less the 4-byte size field: a 108-byte header with
    // four masks has 52 bytes here, padded to 104.
    info.resize(infoSize - 4, '\0');
    const std::string headers = LittleEndian(infoSize, 4) + info + behind + palette;
    // After the 14-byte file header; unless offset is given, the rows start right behind headers,
    // masks and palette, and the stated file size is that start plus the rows.
    const auto start = offset >= 0 ? static_cast<std::uint32_t>(offset)
                                   : static_cast<std::uint32_t>(14 + headers.size());
    std::string bmp = "BM" + LittleEndian(static_cast<std::uint32_t>(start + rows.size()), 4) +
                      LittleEndian(0, 4) + LittleEndian(start, 4) + headers;
    // An offset past the headers is filled with zeros; one inside them cuts nothing, so Bytes puts
    // the rows behind the headers, not at the offset.
    if (bmp.size() < start) bmp.resize(start, '\0');
    return bmp;
}

// Default 40-byte header and no rows, so the stated file size covers the headers alone.
std::string BmpHeader(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
    BmpFile bmp;
    bmp.width = static_cast<std::int32_t>(width);
    bmp.height = static_cast<std::int32_t>(height);
    bmp.bits = bits;
    return bmp.Headers();
}

std::string HandMadeGif(const GifParts& parts) {
    auto table = [](const std::string& palette) {
        int field = 0;
        while ((std::size_t{2} << field) * 3 < palette.size()) ++field;
        std::string padded = palette;
        padded.resize((std::size_t{2} << field) * 3, '\0');
        return std::make_pair(static_cast<char>(0x80 | field), padded);
    };
    std::string gif =
        "GIF89a" + LittleEndian(parts.screenWidth, 2) + LittleEndian(parts.screenHeight, 2);
    char screenFlags = 0;
    std::string global;
    if (!parts.globalPalette.empty()) std::tie(screenFlags, global) = table(parts.globalPalette);
    gif += screenFlags;
    gif += static_cast<char>(parts.background);
    gif += '\0';  // aspect ratio
    gif += global;
    // Extensions go between the global palette and the image descriptor.
    gif += parts.extensions;
    gif += "," + LittleEndian(parts.x, 2) + LittleEndian(parts.y, 2) +
           LittleEndian(parts.width, 2) + LittleEndian(parts.height, 2);
    char flags = parts.interlaced ? 0x40 : 0;
    std::string local;
    if (!parts.localPalette.empty()) {
        const auto [field, palette] = table(parts.localPalette);
        flags = static_cast<char>(flags | field);
        local = palette;
    }
    gif += flags + local + static_cast<char>(parts.minimumCodeSize);
    // The packer takes 1 << minimumCodeSize as its clear code, so the codes must be built for the
    // same size.
    const auto data = PackGifCodes(parts.codes, parts.minimumCodeSize);
    std::string blocks;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const auto piece = data.substr(at, 255);
        blocks += static_cast<char>(piece.size()) + piece;
    }
    if (parts.cutAt != SIZE_MAX) return gif + blocks.substr(0, parts.cutAt);
    return gif + blocks + parts.after;
}

std::vector<int> GifCodesOf(const std::vector<unsigned char>& indexes, int minimumCodeSize,
                            bool clearWhenFull) {
    constexpr int kFull = 4096;
    const int clear = 1 << minimumCodeSize;
    // Starts with a clear; the table maps a string's code and one more index to the longer
    // string's code. Indexes 0, 0, 0 at size 2: 0 goes out, (0, 0) becomes 6, the third 0 extends
    // to 6, giving 4, 0, 6, 5.
    std::vector<int> codes{clear};
    std::map<std::pair<int, unsigned char>, int> table;
    int next = clear + 2;
    int current = -1;
    for (const unsigned char index : indexes) {
        // The first index starts a string; no indexes give just clear and end.
        if (current < 0) {
            current = index;
            continue;
        }
        const auto found = table.find({current, index});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        // No longer string in the table: the current code goes out and the extension is added,
        // numbered as the packer counts, while below 4,096.
        codes.push_back(current);
        if (next < kFull) {
            table[{current, index}] = next++;
        } else if (clearWhenFull) {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
        // The unmatched index starts the next string.
        current = index;
    }
    if (current >= 0) codes.push_back(current);
    codes.push_back(clear + 1);
    return codes;
}

std::string GifGraphicControl(int transparent) {
    // Introducer, graphic control label, block size 4, flags with only the transparency bit, zero
    // delay, transparent index, terminator.
    return std::string("\x21\xF9\x04", 3) + static_cast<char>(transparent >= 0 ? 1 : 0) +
           std::string(2, '\0') + static_cast<char>(transparent >= 0 ? transparent : 0) +
           std::string(1, '\0');
}

std::string HandMadeBmp(std::uint32_t width, std::uint32_t height) {
    std::string bmp = BmpHeader(width, height);
    // Rows padded to four bytes: width 5 gives 15 bytes, padded to 16.
    const std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < width; ++x)
            row += x < width / 2 ? std::string("\0\0\xFF", 3) : std::string("\xFF\0\0", 3);
        row.resize(rowBytes, '\0');
        bmp += row;
    }
    return bmp;
}

}  // namespace qv::test
