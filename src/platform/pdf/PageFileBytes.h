#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pdf/PageFileStream.h"

namespace qv::platform {

// A page file read byte by byte from the front, a block at a time; past
// its end it reads as zeros, as stb_image reads a file, and remembers that
// it went there.
class PageFileBytes {
  public:
    explicit PageFileBytes(PageFileStream& file);

    unsigned Get8() {
        if (at_ == end_ && !Refill()) return 0;
        return buffer_[at_++];
    }
    // Little-endian.
    unsigned Get16() {
        const unsigned low = Get8();
        return low | (Get8() << 8);
    }
    void Skip(std::uint64_t count);
    // Whether a read went past the file's end.
    bool Ended() const noexcept { return ended_; }

  private:
    bool Refill();

    PageFileStream& file_;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;  // where buffer_ starts in the file
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace qv::platform
