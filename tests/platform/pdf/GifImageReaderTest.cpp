// GIF pages merged with the pixels stb_image draws for the file's first
// frame (RGBA, the screen outside the frame in the background colour, which
// stb gives blue first and the merge as the file gives it), every shape of
// frame and data compared sample by sample; and what stb refuses, or a file
// cut short inside the frame, merged as nothing.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using test::GifParts;

// Four samples per pixel in RGBA order, rows top first; both the stb decode and the merged image
// are put in this form before they are compared.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> samples;
};

std::optional<Rgba> StbDecode(const std::string& bytes) {
    Rgba image;
    int channels = 0;
    // Requesting 4 channels makes stb return RGBA for every GIF, so its output lines up sample for
    // sample with MergedImage.
    auto* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                         static_cast<int>(bytes.size()), &image.width,
                                         &image.height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    // width * height * 4 is worked out in size_t before the copy.
    image.samples.assign(pixels, pixels + std::size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

// The merged page's image as a viewer decodes it: its colour samples, and
// the soft mask's as alpha (opaque without one).
Rgba MergedImage(const fs::path& pdf) {
    QPDF merged;
    merged.processFile(pdf.string().c_str());
    auto page = QPDFPageDocumentHelper(merged).getAllPages().at(0);
    auto image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    Rgba out;
    out.width = static_cast<int>(image.getDict().getKey("/Width").getIntValue());
    out.height = static_cast<int>(image.getDict().getKey("/Height").getIntValue());
    const auto pixels = std::size_t(out.width) * out.height;
    auto color = image.getStreamData(qpdf_dl_all);
    // Alpha defaults to 255 for every pixel, so an image without a soft mask compares as opaque
    // against stb's RGBA.
    std::string alpha(pixels, '\xFF');
    if (auto mask = image.getDict().getKey("/SMask"); mask.isStream()) {
        auto data = mask.getStreamData(qpdf_dl_all);
        alpha.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    // Throwing here, rather than reading past a buffer, turns streams of the wrong size into a
    // test failure.
    if (color->getSize() != pixels * 3 || alpha.size() != pixels)
        throw std::runtime_error("image data of another size than the image");
    out.samples.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Colour and alpha are interleaved into RGBA, the layout stb returns.
        for (int c = 0; c < 3; ++c) out.samples[i * 4 + c] = color->getBuffer()[i * 3 + c];
        out.samples[i * 4 + 3] = static_cast<unsigned char>(alpha[i]);
    }
    return out;
}

// stb paints what the frame leaves in the background colour with its red
// and blue swapped: put right in its decode, which is otherwise what the
// merge must show. Those pixels are the ones stb leaves transparent black
// when the background is index 0, and not otherwise.
void PutStbBackgroundRight(const std::string& gif, Rgba& image) {
    // Byte 10's high bit is the GIF global colour table flag and byte 11 is the background index.
    // With no global table, or a background index of 0, there is nothing to put right.
    if (gif.size() < 13 || (gif[10] & 0x80) == 0 || gif[11] == 0) return;
    auto noBackground = gif;
    // Decoding again with background index 0 makes stb leave the background pixels all zero, which
    // identifies them.
    noBackground[11] = 0;
    const auto without = StbDecode(noBackground);
    // If that second decode fails or differs in size, the first decode is used as it is.
    if (!without || without->samples.size() != image.samples.size()) return;
    for (std::size_t at = 0; at < image.samples.size(); at += 4) {
        const bool left = without->samples[at] == 0 && without->samples[at + 1] == 0 &&
                          without->samples[at + 2] == 0 && without->samples[at + 3] == 0;
        // Only opaque background pixels have red and blue swapped; transparent ones keep stb's
        // values.
        if (left && image.samples[at + 3] == 255)
            std::swap(image.samples[at], image.samples[at + 2]);
    }
}

std::string FirstDifference(const Rgba& got, const Rgba& want) {
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + " x " + std::to_string(got.height) +
               ", stb's " + std::to_string(want.width) + " x " + std::to_string(want.height);
    for (std::size_t i = 0; i < got.samples.size(); ++i) {
        if (got.samples[i] == want.samples[i]) continue;
        // Each pixel has four samples, so the sample index divided by 4 gives the pixel.
        const auto pixel = i / 4;
        auto show = [&](const Rgba& image) {
            std::string text;
            for (int c = 0; c < 4; ++c) text += std::to_string(image.samples[pixel * 4 + c]) + " ";
            return text;
        };
        // x is the pixel index modulo the width and y is the quotient. For example, sample 170 at
        // width 40 is pixel 42, which prints as (2, 1).
        return "pixel (" + std::to_string(pixel % std::size_t(got.width)) + ", " +
               std::to_string(pixel / std::size_t(got.width)) + "): " + show(got) + "stb's " +
               show(want);
    }
    return "";
}

// What a case expects of the merge.
enum class Expect {
    Drawn,     // merged, as stb draws the reference (the file itself unless given)
    Nothing,   // stb refuses it, and so does the merge
    CutShort,  // stb draws what it got; a broken download is not merged
};

struct GifCase {
    std::string name;
    std::string gif;
    Expect expect;
    // When empty, stb decodes the case's own file; "a code stb refuses past the frame's pixels"
    // gives the plain file instead, because stb stops reading there.
    std::string reference = "";
};

void ExpectMerged(const std::vector<GifCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& reference = c.reference.empty() ? c.gif : c.reference;
        auto stb = StbDecode(reference);
        // The background fix is applied before the Expect checks, so the comparison below always
        // uses the corrected decode.
        if (stb) PutStbBackgroundRight(reference, *stb);
        if (c.expect == Expect::Drawn) {
            // A Drawn case is compared with stb's decode, so that decode must exist; a CutShort
            // case carries no requirement on stb.
            ASSERT_TRUE(stb.has_value()) << "stb draws nothing";
        }
        if (c.expect == Expect::Nothing) {
            ASSERT_FALSE(stb.has_value()) << "stb draws it";
        }
        test::TempDir dir;
        const auto page = dir.Write("X_20250308001.gif", c.gif);
        const auto out = dir / "edition.pdf";
        auto result = PdfGenerator::GenerateFromFiles({page.string()}, out.string());
        // No case may be refused: files that cannot be merged are skipped.
        EXPECT_TRUE(result.Refused().empty());
        // Success is expected exactly when the case is Drawn, so both CutShort and Nothing must
        // produce no PDF.
        ASSERT_EQ(result.Success(), c.expect == Expect::Drawn);
        if (!result.Success()) continue;
        // *stb is valid here because a PDF is expected only for Drawn, whose decode was asserted
        // above.
        EXPECT_EQ(FirstDifference(MergedImage(out), *stb), "");
    }
}

const std::string kFourColours("\xFF\0\0\0\0\xFF\xFF\xFF\xFF\0\x80\0", 12);  // red blue white green

// Colours of n entries, each its own.
std::string Colours(int n) {
    std::string palette;
    for (int i = 0; i < n; ++i) {
        // The second byte, 255 - i, differs for each i below 256, so the 256-entry palette stays
        // distinct.
        palette.push_back(static_cast<char>(i * 37));
        palette.push_back(static_cast<char>(255 - i));
        palette.push_back(static_cast<char>(i * 11 + 5));
    }
    return palette;
}

// Indexes in runs of a few pixels that differ from row to row, so that
// rows out of place show.
std::vector<unsigned char> Pattern(int width, int height, int colours) {
    std::vector<unsigned char> indexes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indexes.push_back(static_cast<unsigned char>((x / 3 + y * 5 + (x * y) / 7) % colours));
    return indexes;
}

// Indexes that compress badly: the table fills after a few thousand pixels.
std::vector<unsigned char> Noise(std::size_t pixels, int colours) {
    std::vector<unsigned char> indexes;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < pixels; ++i) {
        // A linear congruential step; state >> 16 skips the low bits, which repeat with short
        // periods in such a generator.
        state = state * 1103515245u + 12345u;
        indexes.push_back(static_cast<unsigned char>((state >> 16) % colours));
    }
    return indexes;
}

// A 40 x 20 frame filling its screen, four colours.
GifParts Plain() {
    GifParts parts;
    parts.screenWidth = parts.width = 40;
    parts.screenHeight = parts.height = 20;
    parts.globalPalette = kFourColours;
    // Minimum code size 2 is enough for four colours, so the clear code is 4 and the end code is
    // 5.
    parts.codes = test::GifCodesOf(Pattern(40, 20, 4), 2);
    return parts;
}

template <typename Change>
std::string Gif(Change change) {
    auto parts = Plain();
    change(parts);
    return test::HandMadeGif(parts);
}

// The codes without their end code: the data stop with the frame's pixels.
std::vector<int> WithoutEnd(std::vector<int> codes) {
    codes.pop_back();
    return codes;
}

TEST(GifImageReaderTest, PalettesAndTransparencyAsStbDrawsThem) {
    ExpectMerged({
        {"global palette", Gif([](GifParts&) {}), Expect::Drawn},
        {"local palette over a global one", Gif([](GifParts& p) { p.localPalette = Colours(4); }),
         Expect::Drawn},
        {"local palette only, background index 3 outside the frame", Gif([](GifParts& p) {
             // With the global palette cleared only the local one remains, and a 50-wide screen
             // leaves 10 columns outside the 40-wide frame in background index 3.
             p.globalPalette.clear();
             p.localPalette = Colours(4);
             p.background = 3;
             p.screenWidth = 50;
         }),
         Expect::Drawn},
        {"no palette", Gif([](GifParts& p) { p.globalPalette.clear(); }), Expect::Nothing},
        {"palette of 2 colours, codes of 4",
         Gif([](GifParts& p) { p.globalPalette = kFourColours.substr(0, 6); }), Expect::Drawn},
        {"local palette of 2 colours, codes of 4",
         Gif([](GifParts& p) { p.localPalette = Colours(2); }), Expect::Drawn},
        {"transparent index 1", Gif([](GifParts& p) { p.extensions = test::GifGraphicControl(1); }),
         Expect::Drawn},
        {"transparent index 1 of a local palette", Gif([](GifParts& p) {
             p.extensions = test::GifGraphicControl(1);
             p.localPalette = Colours(4);
         }),
         Expect::Drawn},
        {"transparent index 200 then none, codes of 256 (an entry past the palette opaque)",
         Gif([](GifParts& p) {
             // With 8-bit codes the indexes reach 255 while the palette holds four entries.
             p.extensions = test::GifGraphicControl(200) + test::GifGraphicControl(-1);
             p.minimumCodeSize = 8;
             p.codes = test::GifCodesOf(Pattern(40, 20, 256), 8);
         }),
         Expect::Drawn},
        {"transparent background index 2 outside the frame", Gif([](GifParts& p) {
             p.extensions = test::GifGraphicControl(2);
             p.background = 2;
             // A screen 30 rows tall leaves 10 rows below the frame in index 2, which is also the
             // transparent index.
             p.screenHeight = 30;
         }),
         Expect::Drawn},
        {"background index past the palette", Gif([](GifParts& p) {
             // Index 9 lies past the four-entry palette; x = 3 in a 45-wide screen leaves 3
             // columns on the left and 2 on the right outside the frame.
             p.background = 9;
             p.x = 3;
             p.screenWidth = 45;
         }),
         Expect::Drawn},
        {"graphic control of another length (its next byte read as a tag)",
         Gif([](GifParts& p) { p.extensions = std::string("\x21\xF9\x03xyz", 6); }), Expect::Drawn},
        {"comment and application extensions", Gif([](GifParts& p) {
             const std::string comment =
                 "\x21\xFE\x05"
                 "hello\x03"
                 "abc";
             const std::string application =
                 "\x21\xFF\x0B"
                 "NETSCAPE2.0\x03\x01\x01";
             // The comment extension has sub-blocks of 5 and 3 bytes, ended by one zero byte. The
             // application extension's last sub-block states 3 bytes but carries 2, so the first
             // zero byte completes it and the second ends the extension.
             p.extensions = comment + std::string(1, '\0') + application + std::string(2, '\0');
         }),
         Expect::Drawn},
        {"trailer before any image", Gif([](GifParts& p) { p.extensions = ";"; }), Expect::Nothing},
        {"unknown block before the image", Gif([](GifParts& p) { p.extensions = "!"; }),
         Expect::Nothing},
    });
}

TEST(GifImageReaderTest, FramesInTheirScreenAsStbDrawsThem) {
    std::vector<GifCase> cases = {
        {"frame smaller than the screen, background index 0 (transparent)", Gif([](GifParts& p) {
             // A 40 x 20 frame at the origin of a 60 x 33 screen leaves the right and lower parts
             // in background index 0.
             p.screenWidth = 60;
             p.screenHeight = 33;
         }),
         Expect::Drawn},
        {"frame offset in the screen, background index 2", Gif([](GifParts& p) {
             p.screenWidth = 60;
             p.screenHeight = 33;
             p.x = 11;
             p.y = 7;
             p.background = 2;
         }),
         Expect::Drawn},
        {"frame at the screen's far corner", Gif([](GifParts& p) {
             p.screenWidth = 60;
             p.screenHeight = 33;
             // At x = 20, y = 13 the frame ends exactly at the screen's edges: 20 + 40 = 60 and 13
             // + 20 = 33.
             p.x = 20;
             p.y = 13;
             p.background = 1;
         }),
         Expect::Drawn},
        {"frame one pixel past the screen's right edge", Gif([](GifParts& p) {
             p.screenWidth = 60;
             // 21 + 40 = 61, one column past the 60-wide screen.
             p.x = 21;
         }),
         Expect::Nothing},
        {"frame one pixel past the screen's bottom edge", Gif([](GifParts& p) {
             p.screenHeight = 33;
             // 14 + 20 = 34, one row past the 33-tall screen.
             p.y = 14;
         }),
         Expect::Nothing},
        {"frame of width 0, background index 1", Gif([](GifParts& p) {
             p.width = 0;
             p.background = 1;
         }),
         Expect::Drawn},
        {"frame of height 0", Gif([](GifParts& p) {
             p.height = 0;
             p.background = 2;
         }),
         Expect::Drawn},
    };
    // The file ending inside the image descriptor reads as zeros: a frame
    // of no pixels.
    const auto whole = Gif([](GifParts& p) { p.background = 2; });
    // The 13 bytes of header and screen descriptor plus the 12-byte palette put the image
    // descriptor at byte 25, so cutting at 30 ends inside its 10 bytes.
    cases.push_back(
        {"file ending inside the image descriptor", whole.substr(0, 30), Expect::Drawn});
    // Heights 1 to 17 cover each interlace pass being empty or not. For example, height 1 has only
    // row 0 of the first pass, height 2 adds row 1 of the last pass, height 3 adds row 2 of the
    // third pass, and height 5 adds row 4 of the second pass.
    for (int height = 1; height <= 17; ++height) {
        cases.push_back({"interlaced frame of height " + std::to_string(height),
                         Gif([height](GifParts& p) {
                             p.width = 7;
                             p.height = static_cast<std::uint16_t>(height);
                             p.screenWidth = 9;
                             // y = 1 in a screen two rows taller leaves one background row above
                             // the frame and one below; the width of 9 leaves two columns.
                             p.screenHeight = static_cast<std::uint16_t>(height + 2);
                             p.y = 1;
                             p.background = 2;
                             p.interlaced = true;
                             p.codes = test::GifCodesOf(Pattern(7, height, 4), 2);
                         }),
                         Expect::Drawn});
    }
    // A height of 483 is not a multiple of 8, so the interlace passes end part way through their
    // step over a frame this large.
    cases.push_back({"interlaced frame of 640 x 483 pixels", Gif([](GifParts& p) {
                         p.screenWidth = p.width = 640;
                         p.screenHeight = p.height = 483;
                         p.interlaced = true;
                         p.minimumCodeSize = 8;
                         p.globalPalette = Colours(256);
                         p.codes = test::GifCodesOf(Pattern(640, 483, 256), 8);
                     }),
                     Expect::Drawn});
    ExpectMerged(cases);
}

TEST(GifImageReaderTest, CodesAsStbReadsThem) {
    // Keeps the first keep codes of the plain frame, dropping the end code and everything after
    // it.
    auto halfCodes = [](int keep) {
        auto codes = test::GifCodesOf(Pattern(40, 20, 4), 2);
        codes.resize(static_cast<std::size_t>(keep));
        return codes;
    };
    std::vector<GifCase> cases;
    // Code sizes 2 to 8, each with a palette of 2^size colours and indexes spread over all of
    // them.
    for (int size = 2; size <= 8; ++size) {
        cases.push_back({"minimum code size " + std::to_string(size), Gif([size](GifParts& p) {
                             p.minimumCodeSize = size;
                             p.globalPalette = Colours(1 << size);
                             p.codes = test::GifCodesOf(Pattern(40, 20, 1 << size), size);
                         }),
                         Expect::Drawn});
    }
    const auto noise = Noise(200 * 200, 16);
    // height chooses how many of the 40000 noise indexes form the 200-wide frame; clearWhenFull is
    // passed on to GifCodesOf.
    auto noisy = [&noise](bool clearWhenFull, std::uint16_t height) {
        return Gif([&, clearWhenFull, height](GifParts& p) {
            p.screenWidth = p.width = 200;
            p.screenHeight = p.height = height;
            p.minimumCodeSize = 4;
            p.globalPalette = Colours(16);
            p.codes = test::GifCodesOf(
                std::vector<unsigned char>(noise.begin(), noise.begin() + 200 * height), 4,
                clearWhenFull);
        });
    };
    const auto plain = test::HandMadeGif(Plain());
    // The plain frame's codes with its end code removed, used by the cases that add codes after
    // the frame's pixels.
    const auto frameCodes = WithoutEnd(Plain().codes);
    cases.insert(
        cases.end(),
        {
            {"table full at 4096, cleared", noisy(true, 200), Expect::Drawn},
            {"table full at 4096, not cleared, the frame drawn before stb's table is full",
             noisy(false, 60), Expect::Drawn},
            {"table full at 4096, not cleared, past stb's 8192 entries", noisy(false, 200),
             Expect::Nothing},
            {"end code half way (the rest background, index 0)", Gif([&](GifParts& p) {
                 p.codes = halfCodes(150);
                 // Code 5 is the end code at minimum code size 2, placed after 150 of the frame's
                 // codes.
                 p.codes.push_back(5);
             }),
             Expect::Drawn},
            {"end code half way, background index 2, interlaced", Gif([&](GifParts& p) {
                 p.interlaced = true;
                 p.background = 2;
                 p.codes = halfCodes(150);
                 p.codes.push_back(5);
             }),
             Expect::Drawn},
            {"empty data block half way, interlaced", Gif([&](GifParts& p) {
                 p.interlaced = true;
                 p.background = 1;
                 p.codes = halfCodes(97);
             }),
             Expect::Drawn},
            {"end code first", Gif([](GifParts& p) { p.codes = {5}; }), Expect::Drawn},
            {"codes going on past the frame's pixels",
             Gif([](GifParts& p) { p.codes = test::GifCodesOf(Pattern(40, 40, 4), 2); }),
             Expect::Drawn},
            {"a code stb refuses past the frame's pixels (read no further)", Gif([&](GifParts& p) {
                 p.codes = frameCodes;
                 // 4 is the clear code and 6 is a code not yet defined right after a clear; both
                 // come after the frame's pixels are complete.
                 p.codes.insert(p.codes.end(), {4, 6});
             }),
             Expect::Drawn, plain},
            {"no end code and no trailer", Gif([&](GifParts& p) {
                 p.codes = frameCodes;
                 // Clearing after also drops the trailer, so the file ends with the frame's last
                 // code.
                 p.after.clear();
             }),
             Expect::Drawn},
            {"no clear code first", Gif([](GifParts& p) { p.codes.erase(p.codes.begin()); }),
             Expect::Nothing},
            {"a code past the table", Gif([](GifParts& p) {
                 // After the clear code and index 0, the next code to be defined is 6, so 7 lies
                 // past the table.
                 p.codes = {4, 0, 7, 5};
             }),
             Expect::Nothing},
            {"a clear code then the code being defined", Gif([](GifParts& p) {
                 // Right after the second clear there is no previous code, so 6 would be the code
                 // being defined.
                 p.codes = {4, 0, 4, 6, 5};
             }),
             Expect::Nothing},
            {"minimum code size 13", Gif([](GifParts& p) { p.minimumCodeSize = 13; }),
             Expect::Nothing},
            {"a second frame after the first", Gif([](GifParts& p) {
                 auto second = Plain();
                 second.localPalette = Colours(4);
                 const auto file = test::HandMadeGif(second);
                 // The second file's bytes are taken from its first ',' (the image separator)
                 // onward, so the second frame carries its local palette; the reference is still
                 // the file's first frame.
                 p.after = std::string(1, '\0') + file.substr(file.find(','));
             }),
             Expect::Drawn},
            {"cut short inside the frame's data", Gif([](GifParts& p) { p.cutAt = 60; }),
             Expect::CutShort},
            {"cut short inside the frame's data, interlaced", Gif([](GifParts& p) {
                 p.interlaced = true;
                 p.cutAt = 60;
             }),
             Expect::CutShort},
            {"cut short after the last data block's length", Gif([&](GifParts& p) {
                 p.codes = halfCodes(300);
                 p.cutAt = 1;
             }),
             Expect::CutShort},
        });
    ExpectMerged(cases);
}

}  // namespace
}  // namespace qv::platform
