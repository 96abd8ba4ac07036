// Image page files at each of the merge's image bounds and just past them:
// at the bound the page is not refused (merged, or skipped for what its
// data lack, as any damaged file), past it the page is refused with one
// line that names the bound and its number. And images whose data go on
// past what the image needs are merged as a browser shows them.

#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

enum class Outcome { Merged, Skipped, Refused };

const char* Name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Merged:
            return "merged";
        case Outcome::Skipped:
            return "skipped";
        case Outcome::Refused:
            break;
    }
    return "refused";
}

struct BoundCase {
    const char* name;
    const char* extension;
    std::function<void(const fs::path&)> make;
    Outcome outcome;
    std::string reason;  // the refusal's line, when refused
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::function<void(const fs::path&)> Bytes(std::function<std::string()> make) {
    return [make](const fs::path& path) { WriteBytes(path, make()); };
}

// Each case merged on its own; the failure names the bound through the
// case's name.
void ExpectOutcomes(const char* bound, const std::vector<BoundCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(bound) + ": " + c.name);
        test::TempDir dir;
        const auto page = dir / (std::string("X_20250308001.") + c.extension);
        c.make(page);
        const auto out = dir / "edition.pdf";
        auto result = PdfGenerator::GenerateFromFiles({page.string()}, out.string());
        const auto got = result.Success()           ? Outcome::Merged
                         : result.Refused().empty() ? Outcome::Skipped
                                                    : Outcome::Refused;
        EXPECT_STREQ(Name(got), Name(c.outcome));
        if (c.outcome == Outcome::Refused && !result.Refused().empty()) {
            EXPECT_EQ(result.Refused()[0].reason, c.reason);
        }
        if (got == Outcome::Merged) {
            EXPECT_EQ(test::QpdfCheck(out), 0);
        }
    }
}

// A JPEG whose frame header claims another size; its data stay those of a
// 40 x 20 image, which the merge does not decode.
std::string JpegClaiming(std::uint16_t width, std::uint16_t height) {
    auto jpeg = test::ReadFileBytes(test::PdfFixtures() / "rgb.jpg");
    const auto frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos) throw std::runtime_error("no SOF0 in rgb.jpg");
    jpeg.replace(frame + 5, 4,
                 std::string{static_cast<char>(height >> 8), static_cast<char>(height),
                             static_cast<char>(width >> 8), static_cast<char>(width)});
    return jpeg;
}

// A 1-bit grey PNG of all-zero rows: a few kilobytes per million pixels.
std::string BlankPng(std::uint32_t width, std::uint32_t height) {
    const std::string row(1 + (width + 7) / 8, '\0');
    std::string rows;
    rows.reserve(row.size() * height);
    for (std::uint32_t y = 0; y < height; ++y) rows += row;
    return test::HandMadePng(width, height, 1, 0, false, test::Zlib(rows));
}

// A PNG header of that size, with a stream too short for its rows.
std::string PngClaiming(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                        bool interlaced) {
    return test::HandMadePng(width, height, depth, colorType, interlaced,
                             test::Zlib(std::string(64, '\0')));
}

const std::string kPixels = " pixels: more than the 268,435,456 pixels a page image may have";

TEST(PdfImageBoundsTest, PixelBound) {
    ExpectOutcomes(
        "PdfImage::kMaxPixels",
        {
            {"PNG of 16384 x 16384 pixels", "png", Bytes([] { return BlankPng(16384, 16384); }),
             Outcome::Merged, ""},
            {"PNG claiming 16384 x 16385 pixels", "png",
             Bytes([] { return PngClaiming(16384, 16385, 1, 0, false); }), Outcome::Refused,
             "image of 16,384 \u00d7 16,385" + kPixels},
            {"16-bit RGB PNG claiming 16384 x 16384 pixels, its data short (not decoded)", "png",
             Bytes([] { return PngClaiming(16384, 16384, 16, 2, false); }), Outcome::Skipped, ""},
            {"JPEG claiming 16384 x 16384 pixels", "jpg",
             Bytes([] { return JpegClaiming(16384, 16384); }), Outcome::Merged, ""},
            {"JPEG claiming 16385 x 16384 pixels", "jpg",
             Bytes([] { return JpegClaiming(16385, 16384); }), Outcome::Refused,
             "image of 16,385 \u00d7 16,384" + kPixels},
            {"BMP claiming 16384 x 16385 pixels", "bmp",
             Bytes([] { return test::BmpHeader(16384, 16385); }), Outcome::Refused,
             "image of 16,384 \u00d7 16,385" + kPixels},
            {"BMP of 16384 x 16384 pixels, at this bound and past the sample bound", "bmp",
             Bytes([] { return test::BmpHeader(16384, 16384); }), Outcome::Refused,
             "image of 16,384 \u00d7 16,384 pixels decodes to 768 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
            {"GIF claiming 65535 x 4097 pixels", "gif", Bytes([] {
                 return test::HandMadeGif(65535, 4097, 1, 1, {4, 0, test::kGifEnd});
             }),
             Outcome::Refused, "image of 65,535 \u00d7 4,097" + kPixels},
        });
}

// The samples of an image the merge decodes to encode again: 8 bytes a
// pixel in 16-bit RGBA, 4 in a GIF.
TEST(PdfImageBoundsTest, SampleBound) {
    ExpectOutcomes(
        "PdfImage::kMaxSampleBytes",
        {
            {"16-bit RGBA PNG of 8192 x 8192 pixels, its data short", "png",
             Bytes([] { return PngClaiming(8192, 8192, 16, 6, false); }), Outcome::Skipped, ""},
            {"16-bit RGBA PNG of 8192 x 8193 pixels", "png",
             Bytes([] { return PngClaiming(8192, 8193, 16, 6, false); }), Outcome::Refused,
             "image of 8,192 \u00d7 8,193 pixels decodes to 513 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
            {"32-bit BMP of 8192 x 16384 pixels, its rows missing", "bmp",
             Bytes([] { return test::BmpHeader(8192, 16384, 32); }), Outcome::Skipped, ""},
            {"32-bit BMP of 8192 x 16385 pixels", "bmp",
             Bytes([] { return test::BmpHeader(8192, 16385, 32); }), Outcome::Refused,
             "image of 8,192 \u00d7 16,385 pixels decodes to 513 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
            // 3 bytes a pixel meet 512 MiB at no whole number of pixels: the
            // most of this width.
            {"24-bit BMP of 16384 x 10922 pixels, its rows missing", "bmp",
             Bytes([] { return test::BmpHeader(16384, 10922); }), Outcome::Skipped, ""},
            {"24-bit BMP of 16384 x 10923 pixels", "bmp",
             Bytes([] { return test::BmpHeader(16384, 10923); }), Outcome::Refused,
             "image of 16,384 \u00d7 10,923 pixels decodes to 513 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
            // A GIF becomes RGBA: 4 bytes a pixel.
            {"GIF screen of 16384 x 8192 pixels, its frame cut short", "gif", Bytes([] {
                 return test::HandMadeGif(16384, 8192, 40, 20, test::RedBlueGifCodes(), 100);
             }),
             Outcome::Skipped, ""},
            {"GIF screen of 16384 x 8193 pixels", "gif",
             Bytes([] { return test::HandMadeGif(16384, 8193, 40, 20, test::RedBlueGifCodes()); }),
             Outcome::Refused,
             "image of 16,384 \u00d7 8,193 pixels decodes to 513 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
        });
}

// A BMP's rows are decoded one at a time: 4 bytes a pixel in RGBA.
TEST(PdfImageBoundsTest, BmpRowBound) {
    ExpectOutcomes(
        "BmpImageReader::kMaxRowBytes",
        {
            {"32-bit BMP of 16777216 x 1 pixels, its rows missing", "bmp",
             Bytes([] { return test::BmpHeader(16777216, 1, 32); }), Outcome::Skipped, ""},
            {"32-bit BMP of 16777217 x 1 pixels", "bmp",
             Bytes([] { return test::BmpHeader(16777217, 1, 32); }), Outcome::Refused,
             "BMP of 16,777,217 \u00d7 1 pixels decodes to rows of 65 MiB: more than the 64 MiB a "
             "row of a BMP may take while decoded"},
        });
}

// An interlaced PNG's passes are put aside on disk, not held: only the
// pixel and sample bounds apply to it, as to any PNG that is decoded.
TEST(PdfImageBoundsTest, InterlacedPngBound) {
    ExpectOutcomes(
        "PdfImage::kMaxPixels, interlaced",
        {
            {"interlaced 8-bit grey PNG of 16384 x 16384 pixels, its data short", "png",
             Bytes([] { return PngClaiming(16384, 16384, 8, 0, true); }), Outcome::Skipped, ""},
            {"interlaced 8-bit grey PNG of 16384 x 16385 pixels", "png",
             Bytes([] { return PngClaiming(16384, 16385, 8, 0, true); }), Outcome::Refused,
             "image of 16,384 \u00d7 16,385" + kPixels},
        });
    ExpectOutcomes(
        "PdfImage::kMaxSampleBytes, interlaced",
        {
            {"interlaced 16-bit RGBA PNG of 8192 x 8192 pixels, its data short", "png",
             Bytes([] { return PngClaiming(8192, 8192, 16, 6, true); }), Outcome::Skipped, ""},
            {"interlaced 16-bit RGBA PNG of 8192 x 8193 pixels", "png",
             Bytes([] { return PngClaiming(8192, 8193, 16, 6, true); }), Outcome::Refused,
             "image of 8,192 \u00d7 8,193 pixels decodes to 513 MiB of samples: more than the "
             "512 MiB a page image the merge decodes may have"},
        });
}

// A JPEG goes into the edition as its file, copied in pieces: one larger
// than any scan is merged whole, and only the page-file bound applies. One
// cut short is skipped, so its tail of zeros (a hole in the file) never
// reaches the edition.
TEST(PdfImageBoundsTest, JpegDataHaveNoBoundBelowThePageFile) {
    auto jpegOf = [](std::uint64_t bytes, bool whole) {
        return [bytes, whole](const fs::path& path) {
            auto jpeg = test::ReadFileBytes(test::PdfFixtures() / "rgb.jpg");
            if (!whole) jpeg.resize(jpeg.size() - 2);  // no end-of-image marker
            WriteBytes(path, jpeg);
            fs::resize_file(path, bytes);
        };
    };
    ExpectOutcomes("JPEG data", {
                                    {"JPEG of 128 MiB, cut short", "jpg", jpegOf(128 * kMiB, false),
                                     Outcome::Skipped, ""},
                                    {"JPEG of 128 MiB and a byte", "jpg",
                                     jpegOf(128 * kMiB + 1, true), Outcome::Merged, ""},
                                });
}

// A stream of exactly `bytes` holding rows of rowBytes each: the rows in a
// final stored block behind empty stored blocks.
std::string StoredStream(const std::string& rows, std::size_t bytes) {
    constexpr std::size_t kFrame = 2 + 5 + 4;  // header, final block's head, checksum
    if (bytes < kFrame + rows.size() || (bytes - kFrame - rows.size()) % 5 != 0)
        throw std::invalid_argument("no stored stream of that length");
    std::string stream("\x78\x01", 2);
    for (std::size_t i = (bytes - kFrame - rows.size()) / 5; i > 0; --i)
        stream += std::string("\0\0\0\xFF\xFF", 5);
    const auto n = static_cast<std::uint16_t>(rows.size());
    stream += std::string{'\x01', static_cast<char>(n), static_cast<char>(n >> 8),
                          static_cast<char>(~n), static_cast<char>(~n >> 8)};
    stream += rows;
    const auto adler =
        adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<char>(adler >> shift));
    return stream;
}

// Each non-empty data chunk is a piece the writer reads on its own.
TEST(PdfImageBoundsTest, PngDataChunkBound) {
    constexpr std::size_t kChunks = std::size_t{1} << 20;
    ExpectOutcomes(
        "PngImageReader::kMaxDataChunks",
        {
            {"4 x 1 PNG in 1048576 one-byte data chunks", "png", Bytes([] {
                 return test::HandMadePng(4, 1, 8, 0, false,
                                          StoredStream(std::string(5, '\0'), kChunks), 1);
             }),
             Outcome::Merged, ""},
            {"5 x 1 PNG in 1048577 one-byte data chunks", "png", Bytes([] {
                 return test::HandMadePng(5, 1, 8, 0, false,
                                          StoredStream(std::string(6, '\0'), kChunks + 1), 1);
             }),
             Outcome::Refused,
             "PNG image data in more than the 1,048,576 chunks a PNG's image data may come in"},
        });
}

// The samples of the merged page's image, as a viewer decodes its stream.
std::size_t DecodedImageBytes(const fs::path& pdf) {
    QPDF merged;
    merged.processFile(pdf.string().c_str());
    auto page = QPDFPageDocumentHelper(merged).getAllPages().at(0);
    auto image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    return image.getStreamData(qpdf_dl_all)->getSize();
}

bool Near(const Rgb& a, const Rgb& b) {
    constexpr int kTolerance = 8;
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

std::string Show(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Compressed data that go on past the image or whose checksum is wrong, a
// frame whose codes go on past its pixels, files cut short: what is merged
// shows the image's own pixels, red left and blue right (white below where
// a GIF stopped drawing).
TEST(PdfImageBoundsTest, ImagesAreReadAsFarAsTheirPixelsGo) {
    constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
    const auto rows = test::RedBlueRows();
    auto tail = test::RedBlueGifCodes();
    const auto longest = test::LongestGifStrings(50000);
    tail.insert(tail.end(), longest.begin(), longest.end());
    auto half = test::RedBlueGifCodes();
    half.resize(half.size() / 2);
    half.push_back(test::kGifEnd);
    auto png = [](const std::string& stream, std::size_t chunkBytes = SIZE_MAX) {
        return test::HandMadePng(40, 20, 8, 2, false, stream, chunkBytes);
    };
    // The stream with one byte of its checksum (of four, the first at 0)
    // changed.
    auto badChecksum = [&rows](std::size_t byte) {
        auto stream = test::Zlib(rows);
        stream[stream.size() - 4 + byte] ^= 0x5A;
        return stream;
    };
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
        bool merged;
        Rgb left, right, below;
    };
    const Case cases[] = {
        {"PNG whose stream ends with its rows", "png", png(test::Zlib(rows)), true, kRed, kBlue,
         kRed},
        {"PNG whose stream goes on for 32 MiB past its rows", "png",
         png(test::Zlib(rows + std::string(32 * kMiB, '\0'))), true, kRed, kBlue, kRed},
        {"RGBA PNG whose stream goes on for 32 MiB past its rows", "png",
         test::HandMadePng(40, 20, 8, 6, false,
                           test::Zlib(test::RedBlueRows(true) + std::string(32 * kMiB, '\0'))),
         true, kRed, kBlue, kRed},
        {"interlaced PNG whose stream goes on for 32 MiB past its rows", "png",
         test::HandMadePng(
             40, 20, 8, 2, true,
             test::Zlib(test::RedBlueRows(false, true) + std::string(32 * kMiB, '\0'))),
         true, kRed, kBlue, kRed},
        {"interlaced PNG whose stream ends with its rows", "png",
         test::HandMadePng(40, 20, 8, 2, true, test::Zlib(test::RedBlueRows(false, true))), true,
         kRed, kBlue, kRed},
        {"interlaced PNG whose stream ends a row short",
         "png",
         test::HandMadePng(40, 20, 8, 2, true,
                           test::Zlib(test::RedBlueRows(false, true).substr(0, 2400))),
         false,
         {},
         {},
         {}},
        {"PNG whose stream comes in data chunks of one byte", "png", png(test::Zlib(rows), 1), true,
         kRed, kBlue, kRed},
        {"PNG whose stream's checksum is wrong in its first byte",
         "png",
         png(badChecksum(0)),
         false,
         {},
         {},
         {}},
        {"PNG in data chunks of one byte whose checksum is wrong in its first byte",
         "png",
         png(badChecksum(0), 1),
         false,
         {},
         {},
         {}},
        {"PNG in data chunks of one byte whose checksum is wrong in its last byte",
         "png",
         png(badChecksum(3), 1),
         false,
         {},
         {},
         {}},
        {"PNG whose data go on after its stream's end", "png",
         png(test::Zlib(rows) + std::string(1000, '\x55')), true, kRed, kBlue, kRed},
        {"PNG whose stream ends a row short",
         "png",
         png(test::Zlib(rows.substr(0, rows.size() - 121))),
         false,
         {},
         {},
         {}},
        {"GIF whose codes end with its pixels", "gif",
         test::HandMadeGif(40, 20, 40, 20, test::RedBlueGifCodes()), true, kRed, kBlue, kRed},
        {"GIF whose codes go on past its pixels with the longest strings", "gif",
         test::HandMadeGif(40, 20, 40, 20, tail), true, kRed, kBlue, kRed},
        {"GIF whose codes stop half way", "gif", test::HandMadeGif(40, 20, 40, 20, half), true,
         kRed, kBlue, kWhite},
        {"GIF cut short inside its frame",
         "gif",
         test::HandMadeGif(40, 20, 40, 20, test::RedBlueGifCodes(), 300),
         false,
         {},
         {},
         {}},
        {"BMP", "bmp", test::HandMadeBmp(40, 20), true, kRed, kBlue, kRed},
        {"BMP cut short",
         "bmp",
         test::HandMadeBmp(40, 20).substr(0, 54 + 120 * 19),
         false,
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto page = dir.Write(std::string("X_20250308001.") + c.extension, c.bytes);
        const auto out = dir / "edition.pdf";
        auto result = PdfGenerator::GenerateFromFiles({page.string()}, out.string());
        EXPECT_TRUE(result.Refused().empty());
        ASSERT_EQ(result.Success(), c.merged);
        if (!c.merged) continue;
        EXPECT_EQ(test::QpdfCheck(out), 0);
        EXPECT_EQ(DecodedImageBytes(out), 40u * 20 * 3) << "the image's stream holds more";
        auto shown = test::RenderPage(out, 1, 40, 20);
        auto left = shown.At(8, 5), right = shown.At(31, 5), below = shown.At(8, 15);
        EXPECT_TRUE(Near(left, c.left)) << "left half " << Show(left);
        EXPECT_TRUE(Near(right, c.right)) << "right half " << Show(right);
        EXPECT_TRUE(Near(below, c.below)) << "lower half " << Show(below);
    }
}

}  // namespace
}  // namespace qv::platform
