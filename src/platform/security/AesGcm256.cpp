/*
 * Guards the public AES-256-GCM calls. Each call checks the key, nonce and tag lengths against the
 * class constants, and the output length against the input, before handing over to the platform's
 * EncryptChecked or DecryptChecked, which can then rely on those sizes.
 */
#include "platform/security/AesGcm256.h"

#include <string>

#include "base/ArgumentError.h"

namespace qv::platform {

namespace {

// Throws with the parameter's name on any mismatch; for example, a 16-byte key gives "key must be
// 32 bytes long."
void CheckSize(std::size_t actual, std::size_t expected, const char* name) {
    if (actual != expected) {
        throw base::ArgumentError(
            name, std::string(name) + " must be " + std::to_string(expected) + " bytes long.");
    }
}

}  // namespace

void AesGcm256::Encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> ciphertext,
                        std::span<std::uint8_t> tag) {
    CheckSize(key.size(), KeySizeBytes, "key");
    CheckSize(nonce.size(), NonceSizeBytes, "nonce");
    CheckSize(tag.size(), TagSizeBytes, "tag");
    CheckSize(ciphertext.size(), plaintext.size(), "ciphertext");

    EncryptChecked(key, nonce, plaintext, ciphertext, tag);
}

void AesGcm256::Decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                        std::span<std::uint8_t> plaintext) {
    CheckSize(key.size(), KeySizeBytes, "key");
    CheckSize(nonce.size(), NonceSizeBytes, "nonce");
    CheckSize(tag.size(), TagSizeBytes, "tag");
    CheckSize(plaintext.size(), ciphertext.size(), "plaintext");

    DecryptChecked(key, nonce, ciphertext, tag, plaintext);
}

}  // namespace qv::platform
