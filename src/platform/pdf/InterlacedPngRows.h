#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/pdf/SpoolFile.h"

namespace qv::platform {

// An interlaced PNG's decoded rows as libpng gives them without its own
// interlace handling: the seven passes' reduced rows in turn, empty passes
// left out. They go to a spool file beside the edition and come back as
// whole image rows, top to bottom, each gathered from the (at most four)
// pass rows that cover it. So an image of any size costs a few rows of
// memory, where decoding it whole would cost all of its samples.
class InterlacedPngRows {
  public:
    // What is read back from the spool at once for each pass, unless one
    // of its rows is larger: a narrow image's pass rows are a few bytes
    // each, and a read for each would take far longer than decoding them.
    static constexpr std::size_t kMaxWindowBytes = std::size_t{64} << 10;

    // pixelBytes: of each decoded pixel, all channels (whole bytes).
    InterlacedPngRows(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes,
                      std::filesystem::path edition);

    // How many rows libpng gives, all passes together.
    std::uint64_t PassRows() const noexcept { return passRows_; }
    // Appends the next pass row, its pixels from the start of row; throws
    // std::system_error when the spool cannot be written (a full disk).
    void Add(const unsigned char* row);
    // Fills row with the next image row's pixels; every pass row must be in.
    // Throws std::system_error when the spool cannot be read back.
    void Next(unsigned char* row);

  private:
    struct Pass {
        std::uint32_t columns = 0;
        std::uint32_t rows = 0;
        std::size_t rowBytes = 0;
        std::uint64_t offset = 0;  // of its first row in the spool
        // Rows [first, first + count) of this pass, read back.
        std::vector<unsigned char> window;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    const unsigned char* PassRow(int pass, std::uint32_t row);

    std::size_t pixelBytes_;
    std::uint64_t passRows_ = 0;
    Pass passes_[7];
    SpoolFile spool_;
    int addPass_ = 0;  // where the next pass row goes
    std::uint32_t addRow_ = 0;
    std::uint32_t nextRow_ = 0;  // the next image row
};

}  // namespace qv::platform
