#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

struct SizeCase {
    const char* file;
    double width;
    double height;
};

// Merges each file on its own and compares the page size pdfinfo reports.
void ExpectPageSizes(const fs::path& folder, const std::vector<SizeCase>& cases) {
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto out = dir / "out.pdf";
        auto result = PdfGenerator::GenerateFromFiles({(folder / c.file).string()}, out.string());
        ASSERT_TRUE(result.Success());
        EXPECT_EQ(test::QpdfCheck(out), 0);
        auto sizes = test::PdfInfoPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width, c.width, 0.01);
        EXPECT_NEAR(sizes[0].height, c.height, 0.01);
    }
}

TEST(PdfImagePagesTest, PageSizeFollowsTheImageDensity) {
    ExpectPageSizes(test::PdfFixtures(),
                    {
                        {"a4-300dpi.jpg", 595.2, 841.92},   // A4 at 300 dpi
                        {"a4-nodpi.jpg", 2480, 3508},       // one point per pixel
                        {"rgb.jpg", 40, 20},                // 72 dpi
                        {"phys.png", 28.3465, 14.1732},     // pHYs 4000 dots per metre
                        {"density.bmp", 28.3465, 14.1732},  // 4000 pixels per metre
                        {"palette.png", 40, 20},            // no pHYs
                        {"frame.gif", 40, 20},              // GIF states none
                    });
}

// Images made by others with known density metadata.
TEST(PdfImagePagesTest, PageSizeFollowsThirdPartyImageDensity) {
    QV_REQUIRE_TESTDATA("images/jfif-300dpi.jpg");
    ExpectPageSizes(test::TestDataDir() / "images",
                    {
                        {"jfif-300dpi.jpg", 48, 24},
                        {"jfif-72x144dpi.jpg", 200, 50},
                        {"jfif-118dpcm.jpg", 48.0448, 24.0224},  // JFIF stores whole dots/cm
                        {"jfif-aspect-only.jpg", 200, 100},
                        {"jfif-default.jpg", 200, 100},
                        {"exif-only.jpg", 72, 36},       // Exif 200 dpi stands in for JFIF
                        {"jfif300-exif96.jpg", 48, 24},  // JFIF wins over Exif
                        {"progressive-300dpi.jpg", 48, 24},
                        {"png-300dpi.png", 48.0001, 24},  // 11811 dots per metre
                        {"png-40dpcm.png", 141.732, 70.8661},
                        {"png-phys-unit0.png", 200, 100},  // aspect ratio only
                        {"png-no-phys.png", 200, 100},
                        {"png-gray-300dpi.png", 48, 24},
                        {"png-rgba-300dpi.png", 48, 24},
                    });
}

bool Near(const Rgb& a, const Rgb& b) {
    constexpr int kTolerance = 40;  // JPEG ringing at the colour edge
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

std::string Show(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Every fixture is 40 x 20 pixels, its left and right halves in two colours;
// a page rendered back shows whether samples, colour space, palette,
// predictor, bit depth and soft mask went in right.
TEST(PdfImagePagesTest, EveryDecodingPathKeepsColoursAndOrientation) {
    constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};
    struct Case {
        const char* file;
        Rgb left;
        Rgb right;
    };
    const Case cases[] = {
        {"rgb.jpg", kRed, kBlue},
        {"gray.jpg", kBlack, kWhite},
        {"cmyk.jpg", kWhite, kBlack},  // Adobe CMYK is stored inverted
        {"phys.png", kRed, kBlue},
        {"palette.png", kRed, kBlue},
        {"gray16.png", kBlack, kWhite},
        {"interlaced.png", kRed, kBlue},
        {"alpha.png", {255, 128, 128}, {128, 128, 255}},  // half-transparent over white
        {"density.bmp", kRed, kBlue},
        {"frame.gif", kRed, kBlue},
        {"png-named.jpg", kRed, kBlue},  // told by content, not by name
    };
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        auto name = std::string(c.file) == "png-named.jpg" ? "palette.png" : c.file;
        inputs.push_back(test::CopyFixture(dir, name, c.file).string());
    }
    auto out = dir / "out.pdf";
    auto result = PdfGenerator::GenerateFromFiles(inputs, out.string());
    ASSERT_TRUE(result.Success());
    ASSERT_EQ(result.TotalPages(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(test::QpdfCheck(out), 0);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        auto page = test::RenderPage(out, static_cast<int>(i) + 1, 40, 20);
        auto left = page.At(8, 10), right = page.At(31, 10);
        EXPECT_TRUE(Near(left, cases[i].left)) << "left half " << Show(left);
        EXPECT_TRUE(Near(right, cases[i].right)) << "right half " << Show(right);
    }
}

struct DecodedJpeg {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

DecodedJpeg DecodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);  // test fixtures are sound; errors exit
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    DecodedJpeg image{
        static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = image.rgb.data() + cinfo.output_scanline * image.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

TEST(PdfImagePagesTest, JpegGoesInByteForByte) {
    test::TempDir dir;
    auto jpg = test::CopyFixture(dir, "photo.jpg");
    auto out = dir / "out.pdf";
    ASSERT_TRUE(PdfGenerator::GenerateFromFiles({jpg.string()}, out.string()).Success());

    QPDF pdf;
    pdf.processFile(out.string().c_str());
    auto page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    auto image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
    auto raw = image.getRawStreamData();
    auto source = test::ReadFileBytes(jpg);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()) ==
                source);

    // And a viewer shows the very pixels of the source (96 x 64 at 72 dpi).
    // pdftoppm smooths an image drawn at its own size, so the page is drawn
    // ten times larger and each source pixel read at its centre.
    constexpr int kScale = 10;
    auto decoded = DecodeJpeg(source);
    auto rendered = test::RenderPage(out, 1, decoded.width * kScale, decoded.height * kScale);
    int worst = 0;
    for (int y = 0; y < decoded.height; ++y) {
        for (int x = 0; x < decoded.width; ++x) {
            auto shown = rendered.At(x * kScale + kScale / 2, y * kScale + kScale / 2);
            const unsigned char* pixel =
                &decoded.rgb[(static_cast<std::size_t>(y) * decoded.width + x) * 3];
            worst = std::max({worst, std::abs(shown.r - pixel[0]), std::abs(shown.g - pixel[1]),
                              std::abs(shown.b - pixel[2])});
        }
    }
    EXPECT_LE(worst, 1);
}

// A 40 x 20 JPEG, red and blue halves, with a restart marker after every
// row of blocks, as cameras write them.
std::string JpegWithRestartMarkers() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 40;
    cinfo.image_height = 20;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(40 * 3);
    for (int x = 0; x < 40; ++x) {
        row[x * 3] = x < 20 ? 255 : 0;
        row[x * 3 + 2] = x < 20 ? 0 : 255;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// Where a marker first occurs: the file's own, for the headers tested here.
std::size_t MarkerAt(const std::string& jpeg, unsigned char code) {
    auto at = jpeg.find(std::string{'\xFF', static_cast<char>(code)});
    if (at == std::string::npos) throw std::runtime_error("no such marker");
    return at;
}

// The JPEG's bytes go into the PDF undecoded, so a file cut short (a broken
// download) must be caught before: drawn, it is half a picture over grey.
TEST(PdfImagePagesTest, JpegsCutShortAreSkippedWholeOnesDrawn) {
    const auto photo = test::ReadFileBytes(test::PdfFixtures() / "photo.jpg");
    const auto progressive = test::ReadFileBytes(test::PdfFixtures() / "progressive.jpg");
    const auto restarts = JpegWithRestartMarkers();
    ASSERT_NE(restarts.find("\xFF\xD0"), std::string::npos);
    const auto frame = MarkerAt(photo, 0xC0);  // SOF0
    const auto scan = MarkerAt(photo, 0xDA);   // SOS
    const auto scanHeader = 2 + ((static_cast<unsigned char>(photo[scan + 2]) << 8) |
                                 static_cast<unsigned char>(photo[scan + 3]));
    ASSERT_LT(40u, frame);
    ASSERT_LT(frame, scan);
    ASSERT_EQ(photo.substr(photo.size() - 2), "\xFF\xD9");

    struct Case {
        const char* name;
        std::string bytes;
        bool drawn;
    };
    const Case cases[] = {
        {"whole", photo, true},
        {"progressive, several scans", progressive, true},
        {"restart markers", restarts, true},
        {"bytes after the end", photo + std::string("\0\0trailer\n", 10), true},
        {"fill bytes before a marker", photo.substr(0, scan) + "\xFF\xFF" + photo.substr(scan),
         true},
        {"cut inside a table", photo.substr(0, 40), false},
        {"cut inside the frame header", photo.substr(0, frame + 6), false},
        {"cut inside the scan header", photo.substr(0, scan + 5), false},
        {"cut after the scan header", photo.substr(0, scan + scanHeader), false},
        {"cut inside the image data", photo.substr(0, (scan + photo.size()) / 2), false},
        {"end-of-image marker missing", photo.substr(0, photo.size() - 2), false},
        {"progressive, cut between scans", progressive.substr(0, progressive.size() * 3 / 4),
         false},
        {"restart markers, cut", restarts.substr(0, restarts.size() - 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto jpg = dir.Write("page.jpg", c.bytes);
        auto out = dir / "out.pdf";
        auto result = PdfGenerator::GenerateFromFiles({jpg.string()}, out.string());
        if (c.drawn) {
            ASSERT_TRUE(result.Success());
            EXPECT_EQ(result.MergedFiles(), std::vector<std::string>{jpg.string()});
            EXPECT_EQ(test::QpdfCheck(out), 0);
        } else {
            EXPECT_FALSE(result.Success());
            EXPECT_TRUE(result.MergedFiles().empty());
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

}  // namespace
}  // namespace qv::platform
