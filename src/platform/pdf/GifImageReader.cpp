#include "platform/pdf/GifImageReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/pdf/FlateImageEncoder.h"
#include "platform/pdf/GifLzwDecoder.h"
#include "platform/pdf/ImageRefusal.h"
#include "platform/pdf/PageFileBytes.h"
#include "platform/pdf/SpoolFile.h"

namespace qv::platform {
namespace {

constexpr unsigned kImageDescriptor = 0x2C;
constexpr unsigned kExtension = 0x21;
constexpr unsigned kGraphicControl = 0xF9;
constexpr unsigned kMaxMinimumCodeSize = 12;
constexpr std::uint64_t kChannels = 4;

// A colour table as stb holds it: entries the file does not give are
// black and transparent.
struct Palette {
    std::array<std::array<unsigned char, 3>, 256> rgb{};
    std::array<unsigned char, 256> alpha{};

    void Read(PageFileBytes& in, unsigned entries, int transparent) {
        for (unsigned i = 0; i < entries; ++i) {
            for (auto& sample : rgb[i]) sample = static_cast<unsigned char>(in.Get8());
            alpha[i] = static_cast<int>(i) == transparent ? 0 : 255;
        }
    }
};

// Turns rows of the frame's palette indexes into rows of the screen.
class ScreenRows {
  public:
    ScreenRows(FlateImageEncoder& encoder, std::size_t width, std::size_t frameX,
               std::size_t frameWidth, const Palette& colors,
               const std::array<unsigned char, 4>& background)
        : encoder_(encoder),
          frameX_(frameX),
          frameWidth_(frameWidth),
          background_(width * kChannels),
          row_(width * kChannels) {
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(background_.data() + x * kChannels, background.data(), kChannels);
        row_ = background_;
        // stb leaves a pixel of a colour not above half opaque as it was:
        // transparent black.
        for (std::size_t i = 0; i < colors_.size(); ++i)
            if (colors.alpha[i] > 128)
                colors_[i] = {colors.rgb[i][0], colors.rgb[i][1], colors.rgb[i][2], 255};
    }

    void AddBackground() { encoder_.AddRow(background_.data()); }
    // A row of the frame whose first `drawn` pixels were drawn; the rest
    // show the background.
    void AddFrame(const unsigned char* indexes, std::size_t drawn) {
        unsigned char* out = row_.data() + frameX_ * kChannels;
        for (std::size_t x = 0; x < drawn; ++x, out += kChannels)
            std::memcpy(out, colors_[indexes[x]].data(), kChannels);
        std::memcpy(out, background_.data(), (frameWidth_ - drawn) * kChannels);
        encoder_.AddRow(row_.data());
    }

  private:
    FlateImageEncoder& encoder_;
    std::size_t frameX_;
    std::size_t frameWidth_;
    std::array<std::array<unsigned char, 4>, 256> colors_{};
    std::vector<unsigned char> background_;
    std::vector<unsigned char> row_;
};

// Where the row y of an interlaced frame of that height comes in its data:
// rows 0, 8, 16, ... first, then 4, 12, ..., then 2, 6, ..., then the odd.
std::uint64_t ArrivalOf(std::uint64_t y, std::uint64_t height) {
    const std::uint64_t first = (height + 7) / 8, second = (height + 3) / 8,
                        third = (height + 1) / 4;
    if (y % 8 == 0) return y / 8;
    if (y % 8 == 4) return first + y / 8;
    if (y % 4 == 2) return first + second + y / 4;
    return first + second + third + y / 2;
}

// What comes before the first image: the global colour table and the
// last graphic control's transparency, applied as stb applies it.
struct Preamble {
    Palette global;
    bool hasGlobal = false;
    int transparent = -1;
    unsigned controlFlags = 0;
};

// Reads past the extensions to the first image descriptor; false when
// there is none (the trailer, or a block stb does not know).
bool ReadToFirstImage(PageFileBytes& in, Preamble& out) {
    for (;;) {
        const unsigned tag = in.Get8();
        if (tag == kImageDescriptor) return true;
        if (tag != kExtension) return false;
        if (in.Get8() == kGraphicControl) {
            const unsigned length = in.Get8();
            if (length != 4) {
                in.Skip(length);  // and the next byte read as a tag, as stb does
                continue;
            }
            out.controlFlags = in.Get8();
            in.Skip(2);  // delay
            if (out.transparent >= 0)
                out.global.alpha[static_cast<std::size_t>(out.transparent)] = 255;
            if ((out.controlFlags & 1) != 0) {
                out.transparent = static_cast<int>(in.Get8());
                out.global.alpha[static_cast<std::size_t>(out.transparent)] = 0;
            } else {
                in.Skip(1);
                out.transparent = -1;
            }
        }
        for (unsigned length; (length = in.Get8()) != 0;) in.Skip(length);
    }
}

struct Frame {
    std::size_t x = 0, y = 0, width = 0, height = 0;
    bool interlaced = false;
    Palette local;
    bool hasLocal = false;
    unsigned minimumCodeSize = 0;
};

// The image descriptor, local colour table and minimum code size; false
// for a frame stb refuses.
bool ReadFrame(PageFileBytes& in, std::size_t screenWidth, std::size_t screenHeight,
               const Preamble& preamble, Frame& out) {
    out.x = in.Get16();
    out.y = in.Get16();
    out.width = in.Get16();
    out.height = in.Get16();
    if (out.x + out.width > screenWidth || out.y + out.height > screenHeight) return false;
    const unsigned flags = in.Get8();
    out.interlaced = (flags & 0x40) != 0;
    out.hasLocal = (flags & 0x80) != 0;
    if (out.hasLocal)
        out.local.Read(in, 2u << (flags & 7),
                       (preamble.controlFlags & 1) != 0 ? preamble.transparent : -1);
    else if (!preamble.hasGlobal)
        return false;  // no colour table
    out.minimumCodeSize = in.Get8();
    return out.minimumCodeSize <= kMaxMinimumCodeSize;
}

// Decodes the frame's rows into the screen's, in display order; false
// when stb gives no image or the file ends inside the data.
bool DrawFrame(PageFileBytes& in, const Frame& frame, ScreenRows& rows,
               const std::filesystem::path& edition) {
    std::uint64_t rowsDone = 0;
    std::size_t filled = 0;
    std::vector<unsigned char> last;  // the row being drawn when the data stopped
    if (frame.width > 0 && frame.height > 0) {
        GifLzwDecoder decoder(frame.width, frame.height);
        std::optional<SpoolFile> spool;
        if (frame.interlaced) spool.emplace(edition);
        const auto ending =
            decoder.Decode(in, frame.minimumCodeSize, [&](const unsigned char* row) {
                if (spool)
                    spool->Write(row, frame.width);
                else
                    rows.AddFrame(row, frame.width);
            });
        if (ending == GifLzwDecoder::Ending::Broken || ending == GifLzwDecoder::Ending::CutShort)
            return false;
        rowsDone = decoder.RowsDone();
        filled = decoder.Filled();
        last.assign(decoder.Row(), decoder.Row() + frame.width);
        if (spool) {
            std::vector<unsigned char> row(frame.width);
            for (std::uint64_t y = 0; y < frame.height; ++y) {
                const auto at = ArrivalOf(y, frame.height);
                if (at < rowsDone) {
                    spool->ReadAt(at * frame.width, row.data(), frame.width);
                    rows.AddFrame(row.data(), frame.width);
                } else {
                    rows.AddFrame(last.data(), at == rowsDone ? filled : 0);
                }
            }
            return true;
        }
    }
    for (std::uint64_t y = rowsDone; y < frame.height; ++y)
        rows.AddFrame(last.data(), y == rowsDone ? filled : 0);
    return true;
}

}  // namespace

bool GifImageReader::LooksLike(std::string_view bytes) noexcept {
    return bytes.substr(0, 4) == "GIF8";
}

std::optional<PdfImage> GifImageReader::Read(PageFileStream& file, ImageScratch& scratch) {
    PageFileBytes in(file);
    unsigned char signature[6];
    for (auto& byte : signature) byte = static_cast<unsigned char>(in.Get8());
    if (std::memcmp(signature, "GIF8", 4) != 0 || (signature[4] != '7' && signature[4] != '9') ||
        signature[5] != 'a')
        return std::nullopt;
    const std::size_t width = in.Get16();
    const std::size_t height = in.Get16();
    const unsigned flags = in.Get8();
    const unsigned backgroundIndex = in.Get8();
    in.Skip(1);  // aspect ratio
    if (width == 0 || height == 0) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > static_cast<std::uint64_t>(PdfImage::kMaxPixels))
        throw ImageRefusal::TooManyPixels(width, height);
    if (pixels * kChannels > PdfImage::kMaxSampleBytes)
        throw ImageRefusal::TooManySamples(width, height, pixels * kChannels);

    Preamble preamble;
    preamble.hasGlobal = (flags & 0x80) != 0;
    if (preamble.hasGlobal) preamble.global.Read(in, 2u << (flags & 7), -1);
    if (!ReadToFirstImage(in, preamble)) return std::nullopt;
    Frame frame;
    if (!ReadFrame(in, width, height, preamble, frame)) return std::nullopt;

    // What the frame leaves is painted in the background colour; index 0
    // leaves it transparent black.
    std::array<unsigned char, 4> background{};
    if (backgroundIndex > 0) {
        const auto& rgb = preamble.global.rgb[backgroundIndex];
        background = {rgb[0], rgb[1], rgb[2], 255};
    }
    FlateImageEncoder encoder(static_cast<int>(width), static_cast<int>(kChannels), 8,
                              scratch.color, scratch.mask);
    ScreenRows rows(encoder, width, frame.x, frame.width,
                    frame.hasLocal ? frame.local : preamble.global, background);
    for (std::size_t y = 0; y < frame.y; ++y) rows.AddBackground();
    if (!DrawFrame(in, frame, rows, scratch.color.Edition())) return std::nullopt;
    for (std::size_t y = frame.y + frame.height; y < height; ++y) rows.AddBackground();
    return encoder.Finish();
}

}  // namespace qv::platform
