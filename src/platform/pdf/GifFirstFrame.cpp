/*
 * Finds how much of a GIF's first frame must be read by repeating GifImageReader's header and
 * extension walk and counting each LZW code's string length instead of building the string. Bytes
 * reads the file through a 64 KiB window and returns 0 for reads past the end while setting Ended,
 * so every truncation check asks Ended after a read. When the counted pixels reach width times
 * height, the data block that holds the completing code is rebuilt so its leftover bits become
 * clear codes. That block, an empty block and the trailer become the tail of a Cut result.
 */
#include "platform/pdf/GifFirstFrame.h"

#include <cstddef>
#include <vector>

namespace qv::platform {
namespace {

// The file front to back, as stb reads it: a zero byte past the end.
class Bytes {
  public:
    // The window starts empty (at_ == end_ == 0), so the first Get8 fills it from offset 0.
    explicit Bytes(PageFileStream& file) : file_(file), buffer_(std::size_t{1} << 16) {}

    std::uint64_t Position() const noexcept { return start_ + at_; }
    bool Ended() const noexcept { return ended_; }

    // On an exhausted window, start_ slides past it and the window is refilled; after a
    // zero-length read this call and every later one return 0 without moving Position.
    unsigned Get8() {
        if (at_ == end_) {
            start_ += end_;
            at_ = 0;
            end_ = file_.ReadAt(start_, buffer_.data(), buffer_.size());
            if (end_ == 0) {
                ended_ = true;
                return 0;
            }
        }
        return buffer_[at_++];
    }
    // Little-endian: the first byte read is the low half, and storing it first fixes the order of
    // the two reads.
    unsigned Get16() {
        const unsigned low = Get8();
        return low | (Get8() << 8);
    }
    // Inside the window only at_ moves; otherwise the window is dropped and start_ set to the
    // target, which may lie past the file's end, so the next Get8 reads there and may report the
    // end.
    void Skip(std::uint64_t count) {
        if (count <= end_ - at_) {
            at_ += static_cast<std::size_t>(count);
            return;
        }
        start_ = Position() + count;
        at_ = end_ = 0;
    }

  private:
    PageFileStream& file_;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;  // where buffer_ starts in the file
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

constexpr unsigned kImageDescriptor = 0x2C;
constexpr unsigned kExtension = 0x21;
constexpr unsigned kGraphicControl = 0xF9;
constexpr unsigned kTrailer = 0x3B;
constexpr unsigned kMaxCodeSize = 12;
constexpr int kCodeTableSize = 8192;  // stb's table

}  // namespace

GifFirstFrame GifFirstFrame::Measure(PageFileStream& file) {
    GifFirstFrame frame;
    Bytes in(file);
    const char* signature = "GIF8";
    for (int i = 0; i < 4; ++i)
        if (in.Get8() != static_cast<unsigned char>(signature[i])) return frame;
    in.Skip(2);
    const unsigned screenWidth = in.Get16();
    const unsigned screenHeight = in.Get16();
    const unsigned flags = in.Get8();
    in.Skip(2);
    // Bit 0x80 marks a colour table of 2 << (flags & 7) three-byte entries: flags & 7 = 7 gives
    // 256 entries, so 768 bytes are skipped.
    if ((flags & 0x80) != 0) in.Skip(3u * (2u << (flags & 7)));

    // To the first image, past extensions as stb reads them.
    for (;;) {
        const unsigned tag = in.Get8();
        if (tag == kImageDescriptor) break;
        if (tag != kExtension) return frame;  // no image, or one stb refuses
        if (in.Get8() == kGraphicControl) {
            const unsigned length = in.Get8();
            // A graphic control whose length is not 4 skips that many bytes and reads the next
            // byte as a tag, with no sub-block walk, as ReadToFirstImage does.
            if (length != 4) {
                in.Skip(length);
                continue;
            }
            in.Skip(4);
        }
        for (unsigned length; (length = in.Get8()) != 0;) in.Skip(length);
        // Past the end Get8 yields the zero terminator, so the sub-block loop stops by itself and
        // only this check turns a truncated preamble into Whole.
        if (in.Ended()) return frame;
    }
    const unsigned x = in.Get16(), y = in.Get16(), width = in.Get16(), height = in.Get16();
    const unsigned localFlags = in.Get8();
    // A frame outside the logical screen keeps Ending::Whole; ReadFrame refuses it as well.
    if (x + width > screenWidth || y + height > screenHeight) return frame;
    if ((localFlags & 0x80) != 0) in.Skip(3u * (2u << (localFlags & 7)));
    const unsigned minimumCodeSize = in.Get8();
    if (minimumCodeSize > kMaxCodeSize) return frame;

    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Prefix() counts the bytes taken from the file; the tail then always ends with an empty
    // block, which ends the data, and the trailer byte.
    auto cutBefore = [&](std::uint64_t at, std::string tail) {
        frame.ending_ = Ending::Cut;
        frame.prefix_ = at;
        frame.tail_ = std::move(tail) + std::string{'\0', static_cast<char>(kTrailer)};
        return frame;
    };
    // An empty frame is cut right after its minimum code size byte, so the tail is only the empty
    // block and trailer.
    if (pixels == 0) return cutBefore(in.Position(), "");

    // stb's decoder, the strings' lengths standing in for the strings.
    const int clear = 1 << minimumCodeSize;
    // Roots have length 1, and each added entry gets its parent's length plus one, so lengths stay
    // exact without storing pixels.
    std::vector<std::uint32_t> lengths(kCodeTableSize, 1);
    bool first = true;
    int codeSize = static_cast<int>(minimumCodeSize) + 1;
    int codeMask = (1 << codeSize) - 1;
    int avail = clear + 2;
    int oldCode = -1;
    std::uint32_t bits = 0;
    int validBits = 0;
    unsigned blockLeft = 0;
    std::uint64_t blockAt = 0;  // the current data block's length byte
    unsigned lastByte = 0;
    std::uint64_t drawn = 0;
    for (;;) {
        if (validBits < codeSize) {
            if (blockLeft == 0) {
                blockAt = in.Position();
                blockLeft = in.Get8();
                if (in.Ended()) break;
                // An empty block ends the data before the frame is full, so there is nothing to
                // cut.
                if (blockLeft == 0) return frame;  // the data end by themselves
            }
            --blockLeft;
            lastByte = in.Get8();
            if (in.Ended()) break;
            bits |= std::uint32_t{lastByte} << validBits;
            validBits += 8;
            continue;
        }
        const int code = static_cast<int>(bits) & codeMask;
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
        // The first code must be a clear code; an end code or a code past avail also leaves Whole,
        // since decoding stops there.
        if (code == clear + 1 || code > avail || first) return frame;  // stb ends or refuses
        if (oldCode >= 0) {
            const int added = avail++;
            if (avail > kCodeTableSize) return frame;
            // When code == avail, this is the entry being read, and its length is set here before
            // drawn uses it.
            lengths[added] = lengths[oldCode] + 1;
        } else if (code == avail) {
            return frame;
        }
        drawn += lengths[code];
        // Growth is checked after the completing code too, since a decoder reading the cut file
        // grows then, and the first clear code written below needs that size: with minimum size 8,
        // adding entry 511 makes avail 512 and the next code 10 bits.
        if ((avail & codeMask) == 0 && avail <= 0x0FFF) {
            ++codeSize;
            codeMask = (1 << codeSize) - 1;
        }
        oldCode = code;
        if (drawn < pixels) continue;

        // The frame is complete. The bits left in the last byte become clear
        // codes, so that stb draws nothing more, then the data end.
        const int keptBits = 8 - validBits;
        // After any code validBits is at most 7, all of it the unread top of lastByte. The
        // keptBits low bits are kept and clear codes fill the rest from the bottom, the first at
        // the current size and later ones at minimumCodeSize + 1, until no whole code fits. With
        // minimum size 2 and validBits 7, clear codes fill bits 1 to 3 and 4 to 6, and bit 7 stays
        // 0.
        unsigned last = lastByte & ((1u << keptBits) - 1);
        for (int at = 0, size = codeSize; validBits - at >= size;
             at += size, size = static_cast<int>(minimumCodeSize) + 1)
            last |= static_cast<unsigned>(clear) << (keptBits + at);
        // kept counts this block's data bytes up to and including lastByte: a length byte at 1000
        // and lastByte at 1005 give Position 1006 and kept 5, so the tail is a length byte of 5,
        // file bytes 1001 to 1004, then the rewritten byte.
        const auto kept = static_cast<std::size_t>(in.Position() - 1 - blockAt);
        std::string tail(kept + 1, '\0');
        tail[0] = static_cast<char>(kept);
        if (kept > 1 && file.ReadAt(blockAt + 1, tail.data() + 1, kept - 1) != kept - 1)
            return frame;
        tail[kept] = static_cast<char>(last);
        return cutBefore(blockAt, std::move(tail));
    }
    // Reached only through the breaks, when the file ends inside the frame's data.
    frame.ending_ = Ending::CutShort;
    return frame;
}

}  // namespace qv::platform
