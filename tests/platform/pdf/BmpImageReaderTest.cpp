// BMP page files are read row by row by a reader of our own; every file
// stb_image decodes comes out with the samples stb gives for it (colour,
// and alpha as the page's soft mask), and what stb cannot decode, or a file
// too short for its rows, is skipped.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

using test::BmpFile;

// An image's 8-bit samples: colour, and alpha unless every pixel is opaque.
struct Samples {
    // Width and height as stb reports them, or as the merged image's /Width and /Height state; the
    // test compares them before any samples.
    int width = 0;
    int height = 0;
    // Three bytes per pixel, rows top first. Merged copies the decoded image stream into this
    // field unchanged, so any other layout shows up as a size difference.
    std::string rgb;
    // One byte per pixel, or empty; empty is how both decoders say the image is opaque, so the two
    // can be compared directly.
    std::string alpha;
};

// stb is asked for the file's own channel count (the last argument is 0), so a fourth byte reaches
// this code only when stb keeps alpha for the file.
std::optional<Samples> StbDecode(const std::string& bmp) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bmp.data()),
                              static_cast<int>(bmp.size()), &width, &height, &channels, 0);
    // A null result is how stb rejects a file; the skip test compares has_value() against each
    // case's stbDecodes flag.
    if (pixels == nullptr) return std::nullopt;
    Samples out{width, height, {}, {}};
    // The pixel count is worked out in size_t so that i * channels below is size_t arithmetic too,
    // even for the wide fixtures.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* pixel = pixels + i * static_cast<std::size_t>(channels);
        // The first three bytes of each pixel are its colour; the fourth, when there is one, goes
        // to alpha.
        out.rgb.append(reinterpret_cast<const char*>(pixel), 3);
        if (channels == 4) {
            out.alpha.push_back(static_cast<char>(pixel[3]));
            // opaque stays true only while every alpha byte is 0xFF, as in the "fourth bytes all
            // 255" case.
            opaque = opaque && pixel[3] == 0xFF;
        }
    }
    stbi_image_free(pixels);
    // An alpha that is opaque everywhere is dropped, so that it equals the empty alpha Merged
    // reports for an image with no /SMask.
    if (opaque) out.alpha.clear();
    return out;
}

// The page's image as a viewer decodes it; nothing when the file was not
// merged.
std::optional<Samples> Merged(const std::string& bmp, bool& refused) {
    // Each call gets its own directory, so one case's page or PDF cannot leak into the next.
    test::TempDir dir;
    const auto page = dir.Write("X_20250308001.bmp", bmp);
    const auto out = dir / "edition.pdf";
    // One page is passed in; the result reports separately whether the page was refused and
    // whether a PDF was written.
    auto result = PdfGenerator::GenerateFromFiles({page.string()}, out.string());
    // refused is set before the success check so that callers see it even when nothing was merged;
    // the skip test expects it false for every case.
    refused = !result.Refused().empty();
    // Without a written PDF there is nothing to open; nullopt is what the skip test expects and
    // what the first test asserts against.
    if (!result.Success()) return std::nullopt;
    QPDF merged;
    merged.processFile(out.string().c_str());
    // Assumes the first page holds its picture as the XObject /Im0; .at(0) throws if the PDF has
    // no pages, which fails the test.
    auto image = QPDFPageDocumentHelper(merged)
                     .getAllPages()
                     .at(0)
                     .getObjectHandle()
                     .getKey("/Resources")
                     .getKey("/XObject")
                     .getKey("/Im0");
    Samples samples;
    samples.width = static_cast<int>(image.getDict().getKey("/Width").getIntValue());
    samples.height = static_cast<int>(image.getDict().getKey("/Height").getIntValue());
    // qpdf_dl_all undoes every stream filter, so the raw samples come back whatever compression
    // the generator chose.
    auto data = image.getStreamData(qpdf_dl_all);
    samples.rgb.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    auto mask = image.getDict().getKey("/SMask");
    // Without a soft mask, alpha stays empty, which matches StbDecode's result for an opaque
    // image.
    if (mask.isStream()) {
        auto alpha = mask.getStreamData(qpdf_dl_all);
        samples.alpha.assign(reinterpret_cast<const char*>(alpha->getBuffer()), alpha->getSize());
    }
    return samples;
}

// Where two sample strings first differ, for a failure message short
// enough to read.
std::string FirstDifference(const std::string& got, const std::string& want) {
    // Sizes are checked first, so the loop below can index both strings up to got.size().
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes where stb gives " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Bytes are printed as unsigned, so values of 128 and above do not show as negative
        // numbers.
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " +
                   std::to_string(static_cast<unsigned char>(got[i])) + " where stb gives " +
                   std::to_string(static_cast<unsigned char>(want[i]));
    }
    // The empty string means equal; the tests compare the result against "" so that a failure
    // prints the message.
    return "";
}

// Pseudo-random stored pixels, each row padded to four bytes with bytes a
// decoder must skip; palette indices stay below entries.
std::string Rows(int width, int rows, int bits, unsigned entries = 256) {
    // A fixed seed makes every fixture the same from run to run, and the same bytes reach both stb
    // and the merge.
    std::uint32_t seed = 2463534242u;
    // A 32-bit xorshift step; only its low 8 bits are used for a byte.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Row bits are rounded up to a multiple of 32 and turned into bytes. For example, width 5 at
    // 24 bits is 120 bits, so (120 + 31) / 32 * 4 gives 16 bytes: 15 bytes of pixels and 1 byte of
    // padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::string out;
    out.reserve(stride * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        std::string row;
        if (bits > 8) {
            // At 16, 24 or 32 bits each pixel is whole bytes, so a row is width * bits / 8 random
            // bytes; for example, 5 pixels at 16 bits is 10 bytes, padded to 12.
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * bits / 8; ++i)
                row.push_back(static_cast<char>(next()));
        } else {
            // Indices stay below both the stated palette size and what the bit width can hold.
            // With 3 entries at 4 bits they run from 0 to 2; at 8 bits, 256 is the limit.
            const unsigned limit = std::min(entries, 1u << bits);
            unsigned byte = 0;
            int filled = 0;
            for (int x = 0; x < width; ++x) {
                // Pixels are packed most significant bits first, the first pixel in the high bits
                // of the byte.
                byte = (byte << bits) | (next() % limit);
                filled += bits;
                if (filled == 8) {
                    row.push_back(static_cast<char>(byte));
                    byte = 0;
                    filled = 0;
                }
            }
            // A part-filled last byte is shifted into its high bits. For width 13 at 1 bit, 8
            // pixels fill one byte and the remaining 5 are shifted left by 3.
            if (filled > 0) row.push_back(static_cast<char>(byte << (8 - filled)));
        }
        // Padding is filled with a non-zero byte, so a decoder that reads padding as pixels
        // produces a visible difference.
        row.resize(stride, '\xA5');
        out += row;
    }
    return out;
}

// Every fourth byte (a 32-bit pixel's alpha) set to value.
std::string FourthBytes(std::string rows, char value) {
    // Starting at index 3 and stepping by 4 hits each alpha byte only because 32-bit rows have no
    // padding: the stride is width * 4.
    for (std::size_t i = 3; i < rows.size(); i += 4) rows[i] = value;
    return rows;
}

// entries palette entries of distinct colours, as stored (BGR and a fourth
// byte unless entryBytes is 3).
std::string Palette(unsigned entries, std::size_t entryBytes = 4) {
    std::string out;
    for (unsigned i = 0; i < entries; ++i) {
        // The second byte, 255 - i, differs for each i below 256, which keeps the entries
        // distinct.
        out += {static_cast<char>(i * 7), static_cast<char>(255 - i), static_cast<char>(i * 53)};
        if (entryBytes == 4) out.push_back('\0');
    }
    return out;
}

// Fills only the fields given here; planes, offset and palette keep the values BmpFile starts
// with.
BmpFile Bmp(std::uint32_t infoSize, int width, int height, std::uint16_t bits,
            std::uint32_t compression = 0, std::vector<std::uint32_t> masks = {}) {
    BmpFile bmp;
    bmp.infoSize = infoSize;
    bmp.width = width;
    bmp.height = height;
    bmp.bits = bits;
    bmp.compression = compression;
    bmp.masks = std::move(masks);
    // A negative height marks top-down rows, so the row count is its absolute value.
    bmp.rows = Rows(width, std::abs(height), bits);
    return bmp;
}

BmpFile Paletted(std::uint32_t infoSize, int width, int height, std::uint16_t bits,
                 unsigned entries, unsigned used) {
    BmpFile bmp = Bmp(infoSize, width, height, bits);
    // A 12-byte info header takes 3-byte palette entries; every other header size takes 4.
    bmp.palette = Palette(entries, infoSize == 12 ? 3 : 4);
    // The rows are regenerated with used as the index limit, so the palette can hold more entries
    // than the pixels use, as in the 12-byte header cases.
    bmp.rows = Rows(width, std::abs(height), bits, used);
    return bmp;
}

// Keeps every header field and replaces only the stored pixel bytes.
BmpFile WithRows(BmpFile bmp, std::string rows) {
    bmp.rows = std::move(rows);
    return bmp;
}

// BMP compression value 3 is BI_BITFIELDS: the pixel layout comes from the masks.
constexpr std::uint32_t kBitFields = 3;
// Red, green and blue masks of 5, 6 and 5 bits within a 16-bit pixel.
const std::vector<std::uint32_t> kRgb565 = {0xF800, 0x07E0, 0x001F};
// Red, green, blue and alpha masks, one byte each, of a 32-bit pixel.
const std::vector<std::uint32_t> kArgb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

TEST(BmpImageReaderTest, EveryVariantStbDecodesIsMergedWithItsSamples) {
    struct Case {
        const char* name;
        BmpFile bmp;
    };
    const std::vector<Case> cases = {
        {"24-bit, rows padded", Bmp(40, 5, 4, 24)},
        {"24-bit, rows stored top down", Bmp(40, 5, -4, 24)},
        {"24-bit, 12-byte header", Bmp(12, 7, 3, 24)},
        {"24-bit, 56-byte header", Bmp(56, 6, 3, 24)},
        {"24-bit, 108-byte header", Bmp(108, 6, 3, 24)},
        {"24-bit, 124-byte header", Bmp(124, 6, -3, 24)},
        {"1-bit palette, rows padded", Paletted(40, 13, 5, 1, 2, 2)},
        {"4-bit palette, odd width", Paletted(40, 7, 5, 4, 16, 16)},
        {"8-bit palette", Paletted(40, 9, 5, 8, 256, 256)},
        {"8-bit palette of 10 entries", Paletted(40, 9, 5, 8, 10, 10)},
        {"4-bit palette of 3 entries, 124-byte header", Paletted(124, 9, -5, 4, 3, 3)},
        // stb takes four entries fewer than the offset leaves room for.
        {"8-bit palette, 12-byte header", Paletted(12, 9, 5, 8, 20, 16)},
        {"1-bit palette, 12-byte header", Paletted(12, 33, 4, 1, 6, 2)},
        {"16-bit, default 5-5-5", Bmp(40, 5, 3, 16)},
        {"16-bit bit fields 5-6-5", Bmp(40, 5, 3, 16, kBitFields, kRgb565)},
        {"16-bit bit fields 5-6-5 behind a 56-byte header", Bmp(56, 5, 3, 16, kBitFields, kRgb565)},
        {"16-bit bit fields 4-4-4-4 with alpha, 108-byte header",
         Bmp(108, 5, 3, 16, kBitFields, {0x0F00, 0x00F0, 0x000F, 0xF000})},
        // Uncompressed: the 5-5-5 masks, but the stated alpha mask holds.
        {"16-bit uncompressed, 108-byte header stating an alpha mask",
         Bmp(108, 5, 3, 16, 0, {0, 0, 0, 0x8000})},
        {"32-bit, fourth bytes all zero (opaque)",
         WithRows(Bmp(40, 6, 3, 32), FourthBytes(Rows(6, 3, 32), '\0'))},
        {"32-bit, fourth bytes all 255",
         WithRows(Bmp(40, 6, 3, 32), FourthBytes(Rows(6, 3, 32), '\xFF'))},
        {"32-bit with alpha", Bmp(40, 6, 3, 32)},
        {"32-bit, one alpha byte set among zeros", WithRows(Bmp(40, 6, 3, 32),
                                                            [] {
                                                                auto rows = FourthBytes(
                                                                    Rows(6, 3, 32), '\0');
                                                                // Byte 4 * 17 + 3 is the alpha of pixel 17, the last
                                                                // of the 6 x 3 image's 18, because 32-bit rows carry
                                                                // no padding.
                                                                rows[4 * 17 + 3] = '\x01';
                                                                return rows;
                                                            }())},
        {"32-bit bit fields without alpha",
         Bmp(40, 6, 3, 32, kBitFields, {0xFF0000, 0xFF00, 0xFF})},
        {"32-bit bit fields with alpha, 124-byte header", Bmp(124, 6, 3, 32, kBitFields, kArgb)},
        {"32-bit bit fields with alpha all zero, 124-byte header",
         WithRows(Bmp(124, 6, 3, 32, kBitFields, kArgb), FourthBytes(Rows(6, 3, 32), '\0'))},
        {"32-bit bit fields in another order, 108-byte header",
         Bmp(108, 6, 3, 32, kBitFields, {0xFF000000, 0xFF0000, 0xFF00, 0xFF})},
        {"32-bit bit fields of 2 to 7 bits",
         Bmp(108, 6, 3, 32, kBitFields, {0x3, 0x7C, 0x1F80, 0xFE000})},
        {"32-bit uncompressed, 108-byte header: the default masks",
         Bmp(108, 6, 3, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0})},
        // stb reads a compression field of 2^31 or more as below zero, and
        // keeps the header's masks.
        {"32-bit, 108-byte header whose compression reads below zero",
         Bmp(108, 6, 3, 32, 0xFFFFFFFF, {0xFF00, 0xFF0000, 0xFF000000, 0xFF})},
        {"24-bit, rows longer than a read", Bmp(40, 400001, 3, 24)},
        {"24-bit, rows longer than a read, top down", Bmp(40, 400001, -3, 24)},
        {"1-bit palette, rows longer than a read", Paletted(40, 9000001, 2, 1, 2, 2)},
        {"4-bit palette, rows longer than a read", Paletted(40, 2400001, -2, 4, 16, 16)},
        {"16-bit, rows longer than a read", Bmp(40, 600001, 2, 16, kBitFields, kRgb565)},
        {"8-bit palette, rows over many reads", Paletted(40, 1001, 2500, 8, 256, 256)},
        {"8-bit palette, rows over many reads, top down", Paletted(40, 1001, -2500, 8, 256, 256)},
    };
    // Each case must first decode with stb, since a fixture stb rejects would prove nothing here;
    // then the merged image is compared with it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.bmp.Bytes();
        const auto want = StbDecode(bytes);
        // An ASSERT inside the loop ends the whole test at the first bad fixture, not just that
        // case.
        ASSERT_TRUE(want.has_value())
            << "stb does not decode the fixture: " << stbi_failure_reason();
        bool refused = false;
        // Whether the page was refused is not checked here; only the merged samples are.
        const auto got = Merged(bytes, refused);
        ASSERT_TRUE(got.has_value()) << "not merged";
        EXPECT_EQ(got->width, want->width);
        EXPECT_EQ(got->height, want->height);
        EXPECT_EQ(FirstDifference(got->rgb, want->rgb), "") << "colour";
        EXPECT_EQ(FirstDifference(got->alpha, want->alpha), "") << "alpha";
    }
}

// Files stb refuses are skipped, and so are files too short for what their
// headers state, which stb would draw over black.
TEST(BmpImageReaderTest, WhatStbCannotDecodeAndFilesCutShortAreSkipped) {
    // Applies a change to a freshly built file and serialises it, for header fields the builders
    // take no argument for.
    auto with = [](BmpFile bmp, auto change) {
        change(bmp);
        return bmp.Bytes();
    };
    // 54 header bytes plus 4 rows of 16 bytes; "cut a row short" removes exactly those last 16.
    const auto whole = Bmp(40, 5, 4, 24).Bytes();
    struct Case {
        const char* name;
        std::string bytes;
        bool stbDecodes;  // from memory: past the end it reads no zeros
    };
    // Each case states whether stb decodes it, so the first check below confirms the fixture
    // matches its name.
    const std::vector<Case> cases = {
        {"RLE8", with(Paletted(40, 8, 2, 8, 4, 4), [](BmpFile& b) { b.compression = 1; }), false},
        {"RLE4", with(Paletted(40, 8, 2, 4, 4, 4), [](BmpFile& b) { b.compression = 2; }), false},
        {"JPEG inside", with(Bmp(40, 8, 2, 24), [](BmpFile& b) { b.compression = 4; }), false},
        {"info header of 64 bytes", with(Bmp(40, 8, 2, 24), [](BmpFile& b) { b.infoSize = 64; }),
         false},
        {"two planes", with(Bmp(40, 8, 2, 24), [](BmpFile& b) { b.planes = 2; }), false},
        {"2 bits a pixel", Paletted(40, 8, 2, 2, 4, 4).Bytes(), false},
        {"48 bits a pixel", Bmp(40, 8, 2, 48).Bytes(), false},
        {"bit fields at 24 bits", Bmp(40, 8, 2, 24, kBitFields, {0xFF0000, 0xFF00, 0xFF}).Bytes(),
         false},
        {"bit fields all the same", Bmp(40, 8, 2, 16, kBitFields, {0x1F, 0x1F, 0x1F}).Bytes(),
         false},
        {"bit fields wider than 8 bits",
         Bmp(40, 8, 2, 32, kBitFields, {0x3FF00000, 0xFFC00, 0x3FF}).Bytes(), false},
        {"bit fields without blue",
         Bmp(108, 8, 2, 32, kBitFields, {0xFF0000, 0xFF00, 0, 0}).Bytes(), false},
        {"palette of 257 entries", Paletted(40, 8, 2, 8, 257, 256).Bytes(), false},
        {"palette of no entries", Paletted(40, 8, 2, 8, 0, 1).Bytes(), false},
        {"rows not right behind the headers",
         with(Bmp(40, 8, 2, 24), [](BmpFile& b) { b.offset = 58; }), false},
        {"rows starting inside the headers",
         with(Bmp(40, 8, 2, 24), [](BmpFile& b) { b.offset = 50; }), false},
        {"no width (stb gives no pixels)", Bmp(40, 0, 2, 24).Bytes(), true},
        {"no height (stb gives no pixels)", Bmp(40, 5, 0, 24).Bytes(), true},
        {"headers cut short", whole.substr(0, 40), false},
        {"palette cut short", Paletted(40, 8, 2, 8, 16, 16).Headers().substr(0, 54 + 30), true},
        {"cut a row short", whole.substr(0, whole.size() - 16), true},
        {"cut a byte short", whole.substr(0, whole.size() - 1), true},
        {"top down, cut a byte short", Bmp(40, 5, -4, 24).Bytes().substr(0, whole.size() - 1),
         true},
        {"32-bit, cut a byte short", Bmp(40, 5, 4, 32).Bytes().substr(0, 54 + 80 - 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run first, so a fixture that does not match its stated stb result is reported apart from
        // the merge check.
        EXPECT_EQ(StbDecode(c.bytes).has_value(), c.stbDecodes)
            << "the fixture is not what it says";
        bool refused = false;
        // Nothing may be merged, whatever stb does with the file.
        EXPECT_FALSE(Merged(c.bytes, refused).has_value());
        // The page must be skipped without being reported as refused.
        EXPECT_FALSE(refused) << "refused rather than skipped";
    }
}

}  // namespace
}  // namespace qv::platform
