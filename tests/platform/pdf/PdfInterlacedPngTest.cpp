// Interlaced PNG pages of every colour type and of sizes that leave passes
// empty: the merged image holds exactly the pixels libpng's own
// deinterlacing gives, its alpha in the soft mask. One whose data are cut
// in the last pass is skipped; one whose stream goes on past its rows is
// merged with the same pixels.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

struct Format {
    const char* name;
    int colorType;
    int bitDepth;
    bool transparency;  // a tRNS chunk
};

// libpng calls this for fatal errors, and throwing here leaves the libpng call, so the Destroy
// guard of whichever function is running frees the structs. The message is tagged with the error
// pointer, the "writing" or "reading" label given when the struct was made.
void OnPngError(png_structp png, png_const_charp message) {
    throw std::runtime_error(std::string("libpng: ") + message + " (" +
                             static_cast<const char*>(png_get_error_ptr(png)) + ")");
}
void OnPngWarning(png_structp, png_const_charp) {}

// Write callback: the io pointer is the std::string that InterlacedNoise returns, so the whole
// file is built in memory.
void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
void Flush(png_structp) {}

// An interlaced PNG of noise written by libpng; palette images use every
// entry, some of them partly transparent when the format has tRNS.
std::string InterlacedNoise(const Format& format, std::uint32_t width, std::uint32_t height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>("writing"),
                                              OnPngError, OnPngWarning);
    png_infop info = png_create_info_struct(png);
    // Holds the addresses of png and info, not copies, so the structs are destroyed on a normal
    // return and also when OnPngError throws partway through.
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_write_struct(png, info); }
    } destroy{&png, &info};
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, width, height, format.bitDepth, format.colorType, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The seed mixes every parameter, so each case gets its own noise yet the same noise on every
    // run; for example, 13 x 21 RGBA 8-bit gives 13000 + 21 + 136 + 6 = 13163.
    std::mt19937 random(width * 1000 + height + format.bitDepth * 17 + format.colorType);
    // One palette entry for every possible index (4 for 2-bit, 256 for 8-bit), so any random index
    // byte or bit group names a defined colour.
    const int entries = 1 << format.bitDepth;
    if (format.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(entries);
        for (auto& c : palette) {
            c.red = static_cast<png_byte>(random());
            c.green = static_cast<png_byte>(random());
            c.blue = static_cast<png_byte>(random());
        }
        png_set_PLTE(png, info, palette.data(), entries);
    }
    if (format.transparency) {
        if (format.colorType == PNG_COLOR_TYPE_PALETTE) {
            // The tRNS chunk covers only the first half of the palette, so the later entries stay
            // opaque and one image holds both partly transparent and opaque indices.
            std::vector<png_byte> alpha(entries / 2);
            for (auto& a : alpha) a = static_cast<png_byte>(random());
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        } else {
            png_color_16 key{};
            key.gray = 0;  // black, which the noise below holds often
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    // Bytes per full row at the declared depth, with sub-byte samples packed; random bytes fill
    // it, so every pixel value occurs.
    const auto rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes));
    for (auto& row : rows) {
        for (auto& byte : row) {
            byte = static_cast<png_byte>(random());
            if (format.transparency && format.colorType == PNG_COLOR_TYPE_GRAY && random() % 3 == 0)
                byte = 0;
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // png_write_image does the Adam7 pass splitting itself from these full rows.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    return out;
}

struct Decoded {
    int channels = 0;
    int bits = 0;
    std::string pixels;  // interleaved, 16-bit samples big-endian
};

// Reading starts at 8 because png_set_sig_bytes below tells libpng the signature has already been
// consumed.
struct Reader {
    const std::string* bytes;
    std::size_t at = 8;
};

void ReadFromString(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Written as a subtraction so at + length cannot overflow. A short read goes through png_error
    // to OnPngError, which turns a truncated file into a runtime_error.
    if (reader->bytes->size() - reader->at < length) png_error(png, "end of data");
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

// libpng's own decoding of the whole image, deinterlaced by libpng.
Decoded LibpngDecode(const std::string& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>("reading"),
                                             OnPngError, OnPngWarning);
    png_infop info = png_create_info_struct(png);
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_read_struct(png, info, nullptr); }
    } destroy{&png, &info};
    Reader reader{&file};
    png_set_read_fn(png, &reader, ReadFromString);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    // Expansion turns palette images into RGB, grey below 8 bits into 8-bit, and tRNS into an
    // alpha channel. A palette 8-bit image with tRNS therefore comes out as 4 channels of 8 bits,
    // and grey 1-bit as 1 channel of 8 bits.
    png_set_expand(png);
    // Makes png_read_image run all seven passes and return the full deinterlaced rows.
    png_set_interlace_handling(png);
    // Without this update, channels, bit depth and rowbytes would describe the file rather than
    // the expanded output.
    png_read_update_info(png, info);
    Decoded decoded;
    decoded.channels = png_get_channels(png, info);
    decoded.bits = png_get_bit_depth(png, info);
    const auto rowBytes = png_get_rowbytes(png, info);
    const auto height = png_get_image_height(png, info);
    decoded.pixels.assign(rowBytes * height, '\0');
    std::vector<png_bytep> rows;
    for (png_uint_32 y = 0; y < height; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(decoded.pixels.data()) + y * rowBytes);
    png_read_image(png, rows.data());
    return decoded;
}

// The colour samples and (opaque when absent) alpha samples of pixels.
void Split(const Decoded& image, std::string& color, std::string& alpha) {
    // After expansion the depth is 8 or 16, so a sample is 1 or 2 bytes. For RGBA 16-bit a pixel
    // is 8 bytes: 6 go to colour and 2 to alpha.
    const std::size_t sample = static_cast<std::size_t>(image.bits / 8);
    const bool hasAlpha = image.channels == 2 || image.channels == 4;
    const std::size_t pixel = sample * static_cast<std::size_t>(image.channels);
    const std::size_t colorBytes = pixel - (hasAlpha ? sample : 0);
    color.clear();
    alpha.clear();
    for (std::size_t at = 0; at < image.pixels.size(); at += pixel) {
        color.append(image.pixels, at, colorBytes);
        if (hasAlpha)
            alpha.append(image.pixels, at + colorBytes, sample);
        else
            alpha.append(sample, '\xFF');
    }
}

std::string Decode(QPDFObjectHandle stream) {
    // qpdf_dl_all undoes every filter on the stream, so the result is raw samples whatever
    // compression or predictor the merger chose.
    auto data = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The merged page's image: its colour samples and its soft mask's (all
// opaque when it has none), as a viewer decodes them.
struct Merged {
    int width = 0, height = 0, bits = 0;
    std::string color, alpha;
};

Merged MergedImage(QPDF& pdf, std::size_t page) {
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // The page's image is looked up under the name /Im0; at() throws if the page index is past the
    // end.
    auto image =
        pages.at(page).getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    auto dict = image.getDict();
    Merged merged;
    merged.width = static_cast<int>(dict.getKey("/Width").getIntValue());
    merged.height = static_cast<int>(dict.getKey("/Height").getIntValue());
    merged.bits = static_cast<int>(dict.getKey("/BitsPerComponent").getIntValue());
    merged.color = Decode(image);
    if (dict.hasKey("/SMask"))
        merged.alpha = Decode(dict.getKey("/SMask"));
    else
        merged.alpha.assign(std::size_t(merged.width) * merged.height * (merged.bits / 8), '\xFF');
    return merged;
}

// Where two sample strings first differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    // Returns a short text rather than the strings, so a failure on an 8200-pixel-wide image
    // reports an offset instead of dumping megabytes of samples.
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) return "first differs at byte " + std::to_string(i);
    return "equal";
}

void ExpectSamePixels(QPDF& pdf, std::size_t page, const std::string& png) {
    const auto expected = LibpngDecode(png);
    std::string color, alpha;
    Split(expected, color, alpha);
    const auto merged = MergedImage(pdf, page);
    // The reference is expanded, so this passes only if the merged image holds 8-bit samples for
    // sub-byte grey and plain RGB samples for palette images.
    EXPECT_EQ(merged.bits, expected.bits);
    EXPECT_EQ(FirstDifference(merged.color, color), "equal") << "colour samples";
    EXPECT_EQ(FirstDifference(merged.alpha, alpha), "equal") << "alpha samples";
}

// Thirteen formats times ten sizes gives 130 interlaced pages merged into one output.
const Format kFormats[] = {
    {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false},
    {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false},
    {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false},
    {"grey 8-bit with tRNS", PNG_COLOR_TYPE_GRAY, 8, true},
    {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false},
    {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false},
    {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false},
    {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"palette 8-bit with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true},
};

struct Size {
    std::uint32_t width, height;
};
// Passes left empty by a narrow, a flat or a small image; sizes that are
// not multiples of the 8 x 8 pattern; passes read back from disk a few rows
// at a time, and (16-bit RGBA 8200 wide) rows larger than what is read at
// once.
const Size kSizes[] = {{1, 1}, {1, 37},  {37, 1},  {3, 5},     {9, 9},
                       {2, 3}, {13, 21}, {64, 40}, {2000, 70}, {8200, 9}};

TEST(PdfInterlacedPngTest, MergedImageHoldsLibpngsOwnPixels) {
    test::TempDir dir;
    std::vector<std::string> inputs, pngs, names;
    for (const auto& format : kFormats) {
        for (const auto& size : kSizes) {
            names.push_back(std::string(format.name) + ", " + std::to_string(size.width) + " x " +
                            std::to_string(size.height));
            pngs.push_back(InterlacedNoise(format, size.width, size.height));
            // A zero-padded three-digit counter: 1001 gives "001" and 1130 gives "130".
            const auto n = std::to_string(1000 + pngs.size()).substr(1);
            inputs.push_back(dir.Write("X_20250308" + n + ".png", pngs.back()).string());
        }
    }
    const auto out = dir / "edition.pdf";
    auto result = PdfGenerator::GenerateFromFiles(inputs, out.string());
    ASSERT_TRUE(result.Success());
    // Every input must be merged and kept in input order, which is what lets page i be checked
    // against pngs[i] below.
    EXPECT_EQ(result.MergedFiles(), inputs);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    QPDF pdf;
    pdf.processFile(out.string().c_str());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ExpectSamePixels(pdf, i, pngs[i]);
    }
}

// Reads a PNG chunk length; for example, the bytes 00 00 00 0D give 13, the IHDR length.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The file's chunks before its image data, and its image data inflated:
// the passes' filtered rows.
struct Parts {
    std::string head;
    std::string rows;
};

// Starts after the 8-byte signature. Each chunk takes 12 + length bytes: length, type, data and
// CRC.
Parts Take(const std::string& png) {
    Parts parts;
    std::string stream;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const auto length = BigEndian32(png, at);
        const auto type = png.substr(at + 4, 4);
        // Data from consecutive IDAT chunks are joined into a single zlib stream.
        if (type == "IDAT")
            stream += png.substr(at + 8, length);
        else if (stream.empty() && type != "IHDR")
            parts.head += png.substr(at, 12 + length);
        at += 12 + length;
    }
    // One MiB of room. uncompress shrinks size to the real length and fails if the rows need more.
    uLongf size = 1 << 20;
    parts.rows.assign(size, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(parts.rows.data()), &size,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK)
        throw std::runtime_error("cannot inflate the image data");
    parts.rows.resize(size);
    return parts;
}

TEST(PdfInterlacedPngTest, DataCutInTheLastPassAreSkippedDataPastTheRowsIgnored) {
    constexpr std::uint32_t kWidth = 13, kHeight = 21;
    const Format rgba{"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false};
    const auto whole = InterlacedNoise(rgba, kWidth, kHeight);
    const auto parts = Take(whole);
    // The last pass: every odd row, whole, 4 bytes a pixel behind a filter byte.
    const std::size_t lastRow = 1 + kWidth * 4;
    // The stream must be longer than pass 7 alone, so every cut below lands inside the data.
    ASSERT_GT(parts.rows.size(), lastRow * (kHeight / 2));
    // Rebuilds a file around a given filtered-row stream, reusing the chunks Take kept before the
    // image data.
    auto png = [&](const std::string& stream) {
        return test::HandMadePng(kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, stream, 40,
                                 parts.head);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool merged;
    };
    // The cuts are 53 / 2 = 26 bytes short of the end, and 530 - 3 bytes short, which leaves only
    // the filter byte and 2 bytes of pass 7's first row. The last case drops the 12-byte IEND and
    // the final 28 bytes of the image data chunk, its CRC among them.
    const Case cases[] = {
        {"stream rebuilt as it was", png(test::Zlib(parts.rows)), true},
        {"stream going on for 1 MiB past the rows",
         png(test::Zlib(parts.rows + std::string(1 << 20, '\x17'))), true},
        {"stream ending half a row short",
         png(test::Zlib(parts.rows.substr(0, parts.rows.size() - lastRow / 2))), false},
        {"stream ending inside the last pass's first row",
         png(test::Zlib(parts.rows.substr(0, parts.rows.size() - lastRow * (kHeight / 2) + 3))),
         false},
        {"file cut inside its image data", whole.substr(0, whole.size() - 40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto page = dir.Write("X_20250308001.png", c.bytes).string();
        // A sound JPEG goes with each case, so the run succeeds even when the PNG is skipped.
        const auto jpeg = test::CopyFixture(dir, "rgb.jpg", "X_20250308002.jpg").string();
        const auto out = dir / "edition.pdf";
        auto result = PdfGenerator::GenerateFromFiles({page, jpeg}, out.string());
        ASSERT_TRUE(result.Success());
        // A cut PNG is left out without failing the run and without being listed as refused; only
        // the JPEG is merged.
        EXPECT_TRUE(result.Refused().empty());
        if (!c.merged) {
            EXPECT_EQ(result.MergedFiles(), std::vector<std::string>{jpeg});
            continue;
        }
        ASSERT_EQ(result.MergedFiles(), (std::vector<std::string>{page, jpeg}));
        EXPECT_EQ(test::QpdfCheck(out), 0);
        QPDF pdf;
        pdf.processFile(out.string().c_str());
        // Both the rebuilt stream and the one running 1 MiB past the rows must give exactly the
        // pixels of the original file.
        ExpectSamePixels(pdf, 0, whole);
    }
}

}  // namespace
}  // namespace qv::platform
