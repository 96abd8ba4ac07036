/*
 * Moves and releases a PageBlock: a move hands over both the usable range and the mapping behind
 * it, leaving the source with nulls and zeros so that each mapping has one owner.
 */
#include "base/PageBlock.h"

#include <utility>

namespace qv::base {

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    // Without this check Release would drop the mapping about to be taken over.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

PageBlock::~PageBlock() {
    Release();
}

}  // namespace qv::base
