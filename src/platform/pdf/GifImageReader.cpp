#include "platform/pdf/GifImageReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    const std::size_t width = in.Get16(), height = in.Get16();
    const unsigned flags = in.Get8();
    const unsigned backgroundIndex = in.Get8();
    in.Skip(1);  // aspect ratio
    if (width == 0 || height == 0) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > static_cast<std::uint64_t>(PdfImage::kMaxPixels))
        throw ImageRefusal::TooManyPixels(width, height);
    if (pixels * kChannels > PdfImage::kMaxSampleBytes)
        throw ImageRefusal::TooManySamples(width, height, pixels * kChannels);

    Palette global;
    if ((flags & 0x80) != 0) global.Read(in, 2u << (flags & 7), -1);
    // To the first image, past extensions, the last graphic control's
    // transparency applying.
    int transparent = -1;
    unsigned controlFlags = 0;
    for (;;) {
        const unsigned tag = in.Get8();
        if (tag == kImageDescriptor) break;
        if (tag != kExtension) return std::nullopt;  // the trailer, or not a GIF
        if (in.Get8() == kGraphicControl) {
            const unsigned length = in.Get8();
            if (length != 4) {
                in.Skip(length);  // and the next byte read as a tag, as stb does
                continue;
            }
            controlFlags = in.Get8();
            in.Skip(2);  // delay
            if (transparent >= 0) global.alpha[static_cast<std::size_t>(transparent)] = 255;
            if ((controlFlags & 1) != 0) {
                transparent = static_cast<int>(in.Get8());
                global.alpha[static_cast<std::size_t>(transparent)] = 0;
            } else {
                in.Skip(1);
                transparent = -1;
            }
        }
        for (unsigned length; (length = in.Get8()) != 0;) in.Skip(length);
    }
    const std::size_t frameX = in.Get16(), frameY = in.Get16();
    const std::size_t frameWidth = in.Get16(), frameHeight = in.Get16();
    if (frameX + frameWidth > width || frameY + frameHeight > height) return std::nullopt;
    const unsigned localFlags = in.Get8();
    const bool interlaced = (localFlags & 0x40) != 0;
    Palette local;
    const Palette* colors = &global;
    if ((localFlags & 0x80) != 0) {
        local.Read(in, 2u << (localFlags & 7), (controlFlags & 1) != 0 ? transparent : -1);
        colors = &local;
    } else if ((flags & 0x80) == 0) {
        return std::nullopt;  // no colour table
    }
    const unsigned minimumCodeSize = in.Get8();
    if (minimumCodeSize > kMaxMinimumCodeSize) return std::nullopt;

    // stb paints what the frame leaves in the background colour with its
    // samples in the order it holds them (blue first); index 0 leaves it
    // transparent black.
    std::array<unsigned char, 4> background{};
    if (backgroundIndex > 0) {
        const auto& rgb = global.rgb[backgroundIndex];
        background = {rgb[2], rgb[1], rgb[0], 255};
    }
    FlateImageEncoder encoder(static_cast<int>(width), static_cast<int>(kChannels), 8,
                              scratch.color, scratch.mask);
    ScreenRows rows(encoder, width, frameX, frameWidth, *colors, background);
    for (std::size_t y = 0; y < frameY; ++y) rows.AddBackground();

    std::uint64_t rowsDone = 0;
    std::size_t filled = 0;
    std::vector<unsigned char> last;  // the row being drawn when the data stopped
    if (frameWidth > 0 && frameHeight > 0) {
        GifLzwDecoder decoder(frameWidth, frameHeight);
        std::optional<SpoolFile> spool;
        if (interlaced) spool.emplace(scratch.color.Edition());
        const auto ending = decoder.Decode(in, minimumCodeSize, [&](const unsigned char* row) {
            if (spool)
                spool->Write(row, frameWidth);
            else
                rows.AddFrame(row, frameWidth);
        });
        if (ending == GifLzwDecoder::Ending::Broken || ending == GifLzwDecoder::Ending::CutShort)
            return std::nullopt;
        rowsDone = decoder.RowsDone();
        filled = decoder.Filled();
        last.assign(decoder.Row(), decoder.Row() + frameWidth);
        if (spool) {
            std::vector<unsigned char> row(frameWidth);
            for (std::uint64_t y = 0; y < frameHeight; ++y) {
                const auto at = ArrivalOf(y, frameHeight);
                if (at < rowsDone) {
                    spool->ReadAt(at * frameWidth, row.data(), frameWidth);
                    rows.AddFrame(row.data(), frameWidth);
                } else {
                    rows.AddFrame(last.data(), at == rowsDone ? filled : 0);
                }
            }
            rowsDone = frameHeight;
        }
    }
    for (std::uint64_t y = rowsDone; y < frameHeight; ++y)
        rows.AddFrame(last.data(), y == rowsDone ? filled : 0);
    for (std::size_t y = frameY + frameHeight; y < height; ++y) rows.AddBackground();
    return encoder.Finish();
}

}  // namespace qv::platform
