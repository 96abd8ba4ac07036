#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pdf/PageFileBytes.h"

namespace qv::platform {

// The LZW data of a GIF frame decoded into rows of palette indexes, as
// stb_image decodes them: a clear code must come first, the table grows
// to 8192 entries, and a code it cannot take spoils the frame. Each code's
// string is written from the table back to front, so a code costs its
// string's length and nothing else, and decoding stops at the frame's last
// pixel: codes that go on past it are not read.
class GifLzwDecoder {
  public:
    enum class Ending {
        Complete,  // every pixel of the frame was drawn
        Stopped,   // the data ended (end code, empty block) before that
        Broken,    // a code stb refuses
        CutShort,  // the file ended inside the data
    };

    // A frame of width x rows pixels, neither 0.
    GifLzwDecoder(std::size_t width, std::uint64_t rows);

    // Decodes the data blocks that follow the minimum code size (at most
    // 12), handing each complete row to onRow as it is drawn.
    Ending Decode(PageFileBytes& in, unsigned minimumCodeSize,
                  const std::function<void(const unsigned char*)>& onRow);

    // Rows handed over, and the row being drawn: its first Filled() pixels.
    std::uint64_t RowsDone() const noexcept { return rowsDone_; }
    const unsigned char* Row() const noexcept { return row_.data(); }
    std::size_t Filled() const noexcept { return filled_; }

  private:
    void Draw(int code, const std::function<void(const unsigned char*)>& onRow);

    std::size_t width_;
    std::uint64_t pixels_;
    std::uint64_t drawn_ = 0;
    std::uint64_t rowsDone_ = 0;
    std::size_t filled_ = 0;
    std::vector<unsigned char> row_;
    std::vector<unsigned char> string_;  // a string that spans rows
    std::vector<std::int16_t> prefix_;
    std::vector<unsigned char> first_;
    std::vector<unsigned char> suffix_;
    std::vector<std::uint16_t> length_;
};

}  // namespace qv::platform
