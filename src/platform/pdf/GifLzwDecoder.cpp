/*
 * Decodes GIF LZW codes into rows of palette indexes, using a table that keeps each entry's prefix
 * link, first pixel, last pixel and length. Decode reads the codes and grows the table. Draw
 * writes each code's string back to front along prefix_, straight into row_ when it fits in the
 * current row, else into string_, and hands each full row to onRow. drawn_ always equals rowsDone_
 * * width_ + filled_, and RowsDone, Row and Filled expose that state after Decode returns.
 */
#include "platform/pdf/GifLzwDecoder.h"

#include <algorithm>
#include <cstring>

namespace qv::platform {
namespace {

constexpr int kTableSize = 8192;  // stb's table
constexpr int kMaxGrowingCode = 0x0FFF;

}  // namespace

GifLzwDecoder::GifLzwDecoder(std::size_t width, std::uint64_t rows)
    : width_(width),
      pixels_(width * rows),
      row_(width),
      string_(kTableSize),
      prefix_(kTableSize, -1),
      first_(kTableSize, 0),
      suffix_(kTableSize, 0),
      length_(kTableSize, 1) {}

GifLzwDecoder::Ending GifLzwDecoder::Decode(
    PageFileBytes& in, unsigned minimumCodeSize,
    const std::function<void(const unsigned char*)>& onRow) {
    // Only the roots below clear are reset; clear and clear + 1 never reach Draw, and an entry
    // from avail up is written before any accepted code can name it.
    const int clear = 1 << minimumCodeSize;
    for (int code = 0; code < clear; ++code) {
        prefix_[code] = -1;
        first_[code] = suffix_[code] = static_cast<unsigned char>(code);
        length_[code] = 1;
    }
    bool first = true;
    int codeSize = static_cast<int>(minimumCodeSize) + 1;
    int codeMask = (1 << codeSize) - 1;
    int avail = clear + 2;
    int oldCode = -1;
    std::uint32_t bits = 0;
    int validBits = 0;
    unsigned blockLeft = 0;
    for (;;) {
        if (validBits < codeSize) {
            if (blockLeft == 0) {
                blockLeft = in.Get8();
                if (in.Ended()) return Ending::CutShort;
                if (blockLeft == 0) return Ending::Stopped;
            }
            --blockLeft;
            const unsigned byte = in.Get8();
            if (in.Ended()) return Ending::CutShort;
            bits |= std::uint32_t{byte} << validBits;
            validBits += 8;
            continue;
        }
        const int code = static_cast<int>(bits & static_cast<std::uint32_t>(codeMask));
        bits >>= codeSize;
        validBits -= codeSize;
        if (code == clear) {
            codeSize = static_cast<int>(minimumCodeSize) + 1;
            codeMask = (1 << codeSize) - 1;
            avail = clear + 2;
            oldCode = -1;
            first = false;
            continue;
        }
        if (code == clear + 1) return Ending::Stopped;
        // A code above avail names no entry; any code before the first clear code is refused too.
        if (code > avail || first) return Ending::Broken;
        if (oldCode >= 0) {
            const int added = avail++;
            if (avail > kTableSize) return Ending::Broken;
            prefix_[added] = static_cast<std::int16_t>(oldCode);
            first_[added] = first_[oldCode];
            // first_[added] is set just above, so a code naming the entry being added gets
            // oldCode's string plus that string's own first pixel.
            suffix_[added] = first_[code];  // the entry itself when code == added
            length_[added] = static_cast<std::uint16_t>(length_[oldCode] + 1);
        } else if (code == avail) {
            return Ending::Broken;
        }
        Draw(code, onRow);
        // This check comes before table growth and before any further read, so codes past the last
        // pixel are never read.
        if (drawn_ == pixels_) return Ending::Complete;
        if ((avail & codeMask) == 0 && avail <= kMaxGrowingCode) {
            ++codeSize;
            codeMask = (1 << codeSize) - 1;
        }
        oldCode = code;
    }
}

void GifLzwDecoder::Draw(int code, const std::function<void(const unsigned char*)>& onRow) {
    const std::size_t length = length_[code];
    // Within the row: straight into it.
    unsigned char* out = length <= width_ - filled_ ? row_.data() + filled_ : string_.data();
    int at = code;
    // Walks from code toward its root, writing the last pixel first: a string of length 3 fills
    // out[2], out[1], then out[0].
    for (std::size_t i = length; i-- > 0; at = prefix_[at]) out[i] = suffix_[at];
    if (out != string_.data()) {
        filled_ += length;
        drawn_ += length;
        if (filled_ == width_) {
            onRow(row_.data());
            ++rowsDone_;
            filled_ = 0;
        }
        return;
    }
    // Across rows; what falls past the frame's last pixel is dropped.
    auto left = static_cast<std::size_t>(std::min<std::uint64_t>(length, pixels_ - drawn_));
    drawn_ += left;
    for (const unsigned char* from = out; left > 0;) {
        // With width 10, 7 filled and a string of 4, 3 pixels finish the row, which is handed
        // over, and 1 starts the next.
        const auto n = std::min(left, width_ - filled_);
        std::memcpy(row_.data() + filled_, from, n);
        from += n;
        left -= n;
        filled_ += n;
        if (filled_ == width_) {
            onRow(row_.data());
            ++rowsDone_;
            filled_ = 0;
        }
    }
}

}  // namespace qv::platform
