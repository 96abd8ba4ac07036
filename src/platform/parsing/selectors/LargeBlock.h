#pragma once

#include <cstddef>

namespace qv::platform::selectors {

// A large block of memory straight from the system, for the parse arena of
// a large page. Where the system offers it the block is backed by huge
// pages, so a tree of tens of megabytes costs a few page faults instead of
// one per 4 KiB, which on a large page took a tenth of the parse time.
// Pages are faulted in as they are first touched.
class LargeBlock {
  public:
    // Throws std::bad_alloc when the system has no room.
    explicit LargeBlock(std::size_t size);
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    ~LargeBlock();

    // size bytes, aligned to at least 8.
    std::byte* Data() const noexcept { return data_; }

  private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::byte* data_ = nullptr;
};

}  // namespace qv::platform::selectors
