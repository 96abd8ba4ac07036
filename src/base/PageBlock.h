#pragma once

#include <cstddef>

namespace qv::base {

// A block of whole pages of memory taken straight from the system, not yet
// touched. A block of a few megabytes is asked to be backed by large pages
// where the system offers them, so that filling it takes one page fault per
// large page instead of one per small page. Released with the object.
class PageBlock {
  public:
    PageBlock() noexcept = default;
    // Throws std::bad_alloc when the system refuses.
    explicit PageBlock(std::size_t size);
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    ~PageBlock();

    std::byte* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

  private:
    void Release() noexcept;

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    // What the system mapped, which may start before data_ and be larger.
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

}  // namespace qv::base
