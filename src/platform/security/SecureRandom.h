#pragma once

#include <cstdint>
#include <span>

namespace qv::platform {

// Bytes from the system's cryptographically secure generator (OpenSSL's, or
// CNG's on Windows).
class SecureRandom {
  public:
    // Throws CryptoError when the generator cannot deliver.
    static void Fill(std::span<std::uint8_t> bytes);
};

}  // namespace qv::platform
