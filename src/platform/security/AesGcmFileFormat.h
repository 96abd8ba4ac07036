#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/security/SecureBuffer.h"

namespace qv::platform {

// The bytes of a password-encrypted file, without any file handling:
//   salt (16) | nonce (12) | GCM tag (16) | ciphertext (as long as the plaintext)
// Key = PBKDF2-HMAC-SHA256(password bytes, salt, iterations, 32 bytes); cipher
// = AES-256-GCM without associated data. AesGcmFileCrypto always uses 100000
// iterations; the count is a parameter so the layout can be checked cheaply.
class AesGcmFileFormat {
  public:
    static constexpr std::size_t SaltSizeBytes = 16;
    static constexpr std::size_t NonceSizeBytes = 12;
    static constexpr std::size_t TagSizeBytes = 16;
    static constexpr std::size_t HeaderSizeBytes = SaltSizeBytes + NonceSizeBytes + TagSizeBytes;
    static constexpr std::size_t KeySizeBytes = 32;

    // The whole file for plaintext, with the given salt and nonce.
    static SecureBuffer Seal(std::span<const std::uint8_t> plaintext, std::string_view password,
                             std::span<const std::uint8_t, SaltSizeBytes> salt,
                             std::span<const std::uint8_t, NonceSizeBytes> nonce,
                             std::uint32_t iterations);

    // The plaintext of a whole file. base::InvalidDataError for fewer than 44
    // bytes, for exactly 44 (no ciphertext), and for a file that does not
    // decrypt (wrong password or any changed byte; the CryptoError nested).
    static SecureBuffer Open(std::span<const std::uint8_t> allBytes, std::string_view password,
                             std::uint32_t iterations);
};

}  // namespace qv::platform
