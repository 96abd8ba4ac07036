#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace qv::platform {

// A fixed-size byte buffer for secrets (keys, passwords, plaintext). It never
// grows, so no stray copy is left behind by a reallocation, and its bytes are
// overwritten with zeros (SecureMemory) when it is cleared, moved over or destroyed.
class SecureBuffer {
  public:
    SecureBuffer() noexcept = default;
    // size zero bytes.
    explicit SecureBuffer(std::size_t size);
    // A copy of bytes.
    explicit SecureBuffer(std::span<const std::uint8_t> bytes);
    ~SecureBuffer();

    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    std::uint8_t* data() noexcept { return bytes_.get(); }
    const std::uint8_t* data() const noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    std::span<std::uint8_t> Span() noexcept { return {bytes_.get(), size_}; }
    std::span<const std::uint8_t> Span() const noexcept { return {bytes_.get(), size_}; }
    std::string_view View() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.get()), size_};
    }

    // Overwrites the bytes with zeros and releases them; the buffer becomes empty.
    void Clear() noexcept;

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

}  // namespace qv::platform
