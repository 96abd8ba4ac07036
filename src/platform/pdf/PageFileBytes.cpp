/*
 * Serves byte reads from a 64 KiB block filled by ReadAt at start_, the file offset that moves
 * forward as blocks are used or skipped.
 */
#include "platform/pdf/PageFileBytes.h"

namespace qv::platform {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

}  // namespace

PageFileBytes::PageFileBytes(PageFileStream& file) : file_(file), buffer_(kBlockBytes) {}

void PageFileBytes::Skip(std::uint64_t count) {
    if (count <= end_ - at_) {
        at_ += static_cast<std::size_t>(count);
        return;
    }
    // A skip past the buffer only moves start_. Refill then adds end_, now zero, and reads from
    // the skipped-to offset.
    start_ += at_ + count;
    at_ = end_ = 0;
}

bool PageFileBytes::Refill() {
    start_ += end_;
    at_ = 0;
    end_ = start_ < file_.Size() ? file_.ReadAt(start_, buffer_.data(), buffer_.size()) : 0;
    if (end_ == 0) ended_ = true;
    return end_ > 0;
}

}  // namespace qv::platform
