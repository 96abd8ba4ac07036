#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pdf/PageFileStream.h"

namespace qv::platform {

// Where the first frame of a GIF ends. stb_image walks every LZW code of a
// frame to its full string, also once the frame is drawn, so a frame whose
// codes go on past its pixels could cost seconds per megabyte. Followed
// here as stb follows it, at a constant cost per code (only the strings'
// lengths), the frame is cut right after the code that completes it: what
// stb then reads is the file up to that code, with a short end made up.
class GifFirstFrame {
  public:
    enum class Ending {
        Whole,     // the frame ends by itself within its pixels (or stb refuses it)
        Cut,       // read Prefix() bytes of the file, then Tail()
        CutShort,  // the file ends inside the frame's data: a broken download
    };

    static GifFirstFrame Measure(PageFileStream& file);

    Ending How() const noexcept { return ending_; }
    std::uint64_t Prefix() const noexcept { return prefix_; }
    const std::string& Tail() const noexcept { return tail_; }

  private:
    Ending ending_ = Ending::Whole;
    std::uint64_t prefix_ = 0;
    std::string tail_;
};

}  // namespace qv::platform
