/*
 * Spools an interlaced PNG's pass rows to disk as they arrive and rebuilds whole image rows from
 * them. The constructor lays each non-empty pass out as one stretch of the spool, Add writes pass
 * rows into those stretches in pass order, and Next gathers each image row from the passes that
 * cover it. Next reads pass rows back through a per-pass window and scatters their pixels to their
 * columns. Add must run PassRows() times before the first Next.
 */
#include "platform/pdf/InterlacedPngRows.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv::platform {
namespace {

// Puts a pass row's pixels in place, every step-th pixel of the image row
// from start; the size known at compile time makes this a plain copy loop.
template <std::size_t PixelBytes>
void Scatter(const unsigned char* from, std::uint32_t columns, std::uint32_t start,
             std::uint32_t step, unsigned char* row) noexcept {
    unsigned char* to = row + std::size_t{start} * PixelBytes;
    const std::size_t stride = std::size_t{step} * PixelBytes;
    for (std::uint32_t x = 0; x < columns; ++x, from += PixelBytes, to += stride)
        std::memcpy(to, from, PixelBytes);
}

void Scatter(std::size_t pixelBytes, const unsigned char* from, std::uint32_t columns,
             std::uint32_t start, std::uint32_t step, unsigned char* row) {
    // Under Adam7 only the last pass has a column step of 1, from column 0, so its row lands in
    // one copy.
    if (step == 1) {
        std::memcpy(row + std::size_t{start} * pixelBytes, from, std::size_t{columns} * pixelBytes);
        return;
    }
    switch (pixelBytes) {
        case 1:
            return Scatter<1>(from, columns, start, step, row);
        case 2:
            return Scatter<2>(from, columns, start, step, row);
        case 3:
            return Scatter<3>(from, columns, start, step, row);
        case 4:
            return Scatter<4>(from, columns, start, step, row);
        case 6:
            return Scatter<6>(from, columns, start, step, row);
        case 8:
            return Scatter<8>(from, columns, start, step, row);
        default:
            throw std::invalid_argument("pixel size not supported");
    }
}

}  // namespace

InterlacedPngRows::InterlacedPngRows(std::uint32_t width, std::uint32_t height,
                                     std::size_t pixelBytes, std::filesystem::path edition)
    : pixelBytes_(pixelBytes), spool_(std::move(edition)) {
    std::uint64_t offset = 0;
    // Each non-empty pass gets the next stretch of the spool, rows back to back, so row r of a
    // pass lies at its offset + r × rowBytes.
    for (int p = 0; p < 7; ++p) {
        auto& pass = passes_[p];
        pass.columns = PNG_PASS_COLS(width, p);
        pass.rows = PNG_PASS_ROWS(height, p);
        // A pass with columns but no rows, or the reverse, gets nothing from libpng; zeroing both
        // lets rows == 0 alone mark it empty for Add, Next and the skip loops.
        if (pass.columns == 0 || pass.rows == 0) {
            pass.columns = pass.rows = 0;  // libpng skips it
            continue;
        }
        pass.rowBytes = std::size_t{pass.columns} * pixelBytes;
        pass.offset = offset;
        offset += std::uint64_t{pass.rows} * pass.rowBytes;
        passRows_ += pass.rows;
    }
    while (addPass_ < 7 && passes_[addPass_].rows == 0) ++addPass_;
}

void InterlacedPngRows::Add(const unsigned char* row) {
    // At 7 every pass is full, and another row would have no place in the layout.
    if (addPass_ >= 7) throw std::logic_error("more pass rows than the image has");
    spool_.Write(row, passes_[addPass_].rowBytes);
    // After a pass's last row, moves past any empty passes, so addPass_ names the next pass that
    // takes rows, or 7 once all are in.
    if (++addRow_ < passes_[addPass_].rows) return;
    addRow_ = 0;
    do ++addPass_;
    while (addPass_ < 7 && passes_[addPass_].rows == 0);
}

const unsigned char* InterlacedPngRows::PassRow(int p, std::uint32_t row) {
    auto& pass = passes_[p];
    // A row outside the window refills the window from that row on: as many rows as fit in
    // kMaxWindowBytes, at least one, and no more than remain. Rows of 12 bytes give 65536 / 12 =
    // 5461 rows per read.
    if (row < pass.first || row >= pass.first + pass.count) {
        const auto fits = static_cast<std::uint32_t>(std::min<std::size_t>(
            pass.rows, std::max<std::size_t>(1, kMaxWindowBytes / pass.rowBytes)));
        pass.first = row;
        pass.count = std::min(fits, pass.rows - row);
        pass.window.resize(std::size_t{pass.count} * pass.rowBytes);
        spool_.ReadAt(pass.offset + std::uint64_t{row} * pass.rowBytes, pass.window.data(),
                      pass.window.size());
    }
    // The pointer holds only until this pass's window is refilled.
    return pass.window.data() + std::size_t{row - pass.first} * pass.rowBytes;
}

void InterlacedPngRows::Next(unsigned char* row) {
    // Next may start only once Add has moved past the last non-empty pass.
    if (addPass_ < 7) throw std::logic_error("pass rows missing");
    const std::uint32_t y = nextRow_++;
    for (int p = 0; p < 7; ++p) {
        // Rows come top to bottom, so each pass's reads move forward and its window is refilled
        // only when they leave it.
        if (passes_[p].rows == 0 || !PNG_ROW_IN_INTERLACE_PASS(y, p)) continue;
        // Pass p = 2 starts at row 4 and takes every eighth row, so image row 12 is its pass row
        // (12 − 4) >> 3 = 1.
        const auto* from = PassRow(p, (y - PNG_PASS_START_ROW(p)) >> PNG_PASS_ROW_SHIFT(p));
        Scatter(pixelBytes_, from, passes_[p].columns, PNG_PASS_START_COL(p),
                PNG_PASS_COL_OFFSET(p), row);
    }
}

}  // namespace qv::platform
