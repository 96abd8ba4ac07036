#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

// AES-256-GCM with a 96-bit nonce, a 128-bit tag and no associated data.
class AesGcm256 {
  public:
    static constexpr std::size_t KeySizeBytes = 32;
    static constexpr std::size_t NonceSizeBytes = 12;
    static constexpr std::size_t TagSizeBytes = 16;

    // Encrypts plaintext into ciphertext (same length) and writes the tag.
    // Wrong sizes are a base::ArgumentError; a failure of OpenSSL a CryptoError.
    static void Encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> ciphertext,
                        std::span<std::uint8_t> tag);

    // Decrypts ciphertext into plaintext (same length) and verifies the tag.
    // A tag that does not verify is a CryptoError, and plaintext is then
    // overwritten with zeros so no unauthenticated bytes are left in it.
    static void Decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                        std::span<std::uint8_t> plaintext);

  private:
    // The platform's cipher, given sizes already checked.
    static void EncryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> plaintext,
                               std::span<std::uint8_t> ciphertext, std::span<std::uint8_t> tag);
    static void DecryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> ciphertext,
                               std::span<const std::uint8_t> tag,
                               std::span<std::uint8_t> plaintext);
};

}  // namespace qv::platform
