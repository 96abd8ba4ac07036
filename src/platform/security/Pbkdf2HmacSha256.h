#pragma once

#include <cstdint>
#include <span>

namespace qv::platform {

// PBKDF2 (RFC 8018) with HMAC-SHA256 as its pseudorandom function.
class Pbkdf2HmacSha256 {
  public:
    // Fills key with the derived bytes. The password is taken as raw bytes.
    // Zero iterations or an empty key is a base::ArgumentError; a failure of
    // OpenSSL a CryptoError.
    static void DeriveKey(std::span<const std::uint8_t> password,
                          std::span<const std::uint8_t> salt, std::uint32_t iterations,
                          std::span<std::uint8_t> key);
};

}  // namespace qv::platform
