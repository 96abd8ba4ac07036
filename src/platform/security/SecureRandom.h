#pragma once

#include <cstdint>
#include <span>

namespace qv::platform {

// Bytes from OpenSSL's cryptographically secure generator.
class SecureRandom {
  public:
    // Throws CryptoError when the generator cannot deliver.
    static void Fill(std::span<std::uint8_t> bytes);
};

}  // namespace qv::platform
