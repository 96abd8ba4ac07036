/*
 * Implements the buffer that is wiped on release. Construction allocates value-initialised bytes.
 * Destruction and move-assignment both go through Clear, which wipes the bytes with SecureMemory
 * before freeing them.
 */
#include "platform/security/SecureBuffer.h"

#include <algorithm>
#include <utility>

#include "platform/security/SecureMemory.h"

namespace qv::platform {

SecureBuffer::SecureBuffer(std::size_t size)
    : bytes_(size == 0 ? nullptr : new std::uint8_t[size]()), size_(size) {}

SecureBuffer::SecureBuffer(std::span<const std::uint8_t> bytes) : SecureBuffer(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

SecureBuffer::~SecureBuffer() {
    Clear();
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecureBuffer::Clear() noexcept {
    if (bytes_) SecureMemory::Clear(bytes_.get(), size_);
    bytes_.reset();
    size_ = 0;
}

}  // namespace qv::platform
