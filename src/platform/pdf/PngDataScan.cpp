#include "platform/pdf/PngDataScan.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pdf/Adler32.h"
#include "platform/pdf/ImageRefusal.h"
#include "platform/pdf/PngImageReader.h"

namespace qv::platform {
namespace {

std::uint32_t BigEndian32(const unsigned char* bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// Inflates the stream as it is handed in, into one reused buffer, stopping
// one byte past the rows. Much cheaper than undoing the filters as well.
// The stream's checksum is verified here rather than by zlib, whose own
// checksum loop takes several times as long.
class Inflater {
  public:
    Inflater(std::uint64_t rawBytes, std::uint64_t stride)
        : stride_(stride), expected_(rawBytes), scratch_(std::size_t{1} << 16) {
        ok_ = inflateInit(&stream_) == Z_OK && inflateValidate(&stream_, 0) == Z_OK;
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // How many of the size bytes were taken: fewer once the stream ended,
    // or went past the rows.
    std::size_t Add(const unsigned char* data, std::size_t size) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        while (Open() && stream_.avail_in > 0) Inflate();
        const std::size_t taken = size - stream_.avail_in;
        // The stream's last four bytes, once it has ended, are its checksum.
        for (std::size_t i = taken - std::min<std::size_t>(taken, 4); i < taken; ++i)
            lastFour_ = (lastFour_ << 8) | data[i];
        return taken;
    }
    bool Done() const noexcept { return !Open(); }
    // How much of the stream gave every row; meaningful once they are out.
    std::uint64_t InputForRows() const noexcept { return inputForRows_; }

    PngDataScan::Outcome Finish() {
        // What zlib still holds back.
        while (Open()) {
            const auto before = produced_;
            Inflate();
            if (produced_ == before) break;
        }
        if (!ok_ || !filtersValid_ || produced_ < expected_) return PngDataScan::Outcome::Damaged;
        if (produced_ > expected_) return PngDataScan::Outcome::PastTheImage;
        if (rc_ != Z_STREAM_END || (stride_ > 0 && lastFour_ != adler_))
            return PngDataScan::Outcome::Damaged;
        return PngDataScan::Outcome::Exact;
    }

  private:
    bool Open() const noexcept { return ok_ && rc_ == Z_OK && produced_ <= expected_; }

    void Inflate() {
        const auto room = std::min<std::uint64_t>(scratch_.size(), expected_ + 1 - produced_);
        stream_.next_out = scratch_.data();
        stream_.avail_out = static_cast<uInt>(room);
        rc_ = inflate(&stream_, Z_NO_FLUSH);
        const std::uint64_t got = room - stream_.avail_out;
        if (stride_ > 0) {
            adler_ = Adler32::Update(adler_, scratch_.data(), static_cast<std::size_t>(got));
            // The filter bytes that fall into this piece.
            const std::uint64_t first = (produced_ + stride_ - 1) / stride_ * stride_;
            for (std::uint64_t at = first; at < produced_ + got && at < expected_; at += stride_)
                filtersValid_ = filtersValid_ && scratch_[at - produced_] <= 4;
        }
        if (produced_ < expected_ && produced_ + got >= expected_) inputForRows_ = stream_.total_in;
        produced_ += got;
        if (rc_ == Z_BUF_ERROR) rc_ = Z_OK;  // wants more input
        if (rc_ != Z_OK && rc_ != Z_STREAM_END) ok_ = false;
    }

    std::uint64_t stride_;
    std::uint64_t expected_;
    std::vector<unsigned char> scratch_;
    z_stream stream_{};
    bool ok_ = false;
    int rc_ = Z_OK;
    bool filtersValid_ = true;
    std::uint64_t produced_ = 0;
    std::uint64_t inputForRows_ = 0;
    std::uint32_t adler_ = Adler32::kStart;
    std::uint32_t lastFour_ = 0;
};

}  // namespace

PngDataScan::Result PngDataScan::Scan(PageFileStream& file, std::uint64_t rawBytes,
                                      std::uint64_t stride) {
    Result result;
    result.data.file = file.Path();
    Inflater inflater(rawBytes, stride);
    std::vector<unsigned char> piece(std::size_t{1} << 16);
    unsigned char head[8];
    bool seen = false;
    std::uint64_t taken = 0;  // of the stream, before this chunk
    for (std::uint64_t at = 8; file.Size() - at >= 12 && !inflater.Done();) {
        if (file.ReadAt(at, head, sizeof head) != sizeof head) return result;
        const std::uint64_t length = BigEndian32(head);
        if (length > file.Size() - at - 12) return result;
        if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            seen = true;
            // Each chunk's CRC checked as libpng would.
            auto crc = crc32(0L, head + 4, 4);
            std::uint64_t used = 0;
            for (std::uint64_t done = 0; done < length;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
                if (file.ReadAt(at + 8 + done, piece.data(), n) != n) return result;
                crc = crc32(crc, piece.data(), static_cast<uInt>(n));
                if (!inflater.Done()) used += inflater.Add(piece.data(), n);
                done += n;
            }
            unsigned char stored[4];
            if (file.ReadAt(at + 8 + length, stored, 4) != 4 || crc != BigEndian32(stored))
                return result;
            if (used > 0) {
                if (result.data.ranges.size() == PngImageReader::kMaxDataChunks)
                    throw ImageRefusal::TooManyDataChunks();
                result.data.ranges.push_back({at + 8, used});
                const auto forRows = inflater.InputForRows();
                if (forRows > taken && forRows <= taken + used)
                    result.rowsEnd = at + 8 + (forRows - taken);
                taken += used;
            }
        } else if (seen || std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    if (seen) result.outcome = inflater.Finish();
    // Rows that zlib gave only once the input had all gone in.
    if (result.rowsEnd == 0 && !result.data.ranges.empty())
        result.rowsEnd = result.data.ranges.back().offset + result.data.ranges.back().length;
    if (result.outcome != Outcome::Exact) result.data.ranges.clear();
    return result;
}

}  // namespace qv::platform
