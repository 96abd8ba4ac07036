#include "platform/parsing/selectors/LargeBlock.h"

#include <windows.h>

#include <new>
#include <utility>

namespace qv::platform::selectors {

// Reserved and committed in one call; Windows gives huge pages only to
// programs holding the lock-pages privilege, so these are ordinary pages,
// faulted in as they are first touched.
LargeBlock::LargeBlock(std::size_t size) {
    void* mapping =
        VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr) throw std::bad_alloc();
    mapping_ = mapping;
    mappingSize_ = size;
    data_ = static_cast<std::byte*>(mapping);
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

LargeBlock::~LargeBlock() {
    if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace qv::platform::selectors
