/*
 * Builds and parses the encrypted file in memory. Seal derives a key from the password and salt
 * with PBKDF2, lays the salt and nonce at the front, and lets AES-256-GCM write the tag and
 * ciphertext straight into the output buffer. Open slices the same fields back out, derives the
 * key again from the stored salt and decrypts. Keys, the password copy and the plaintext live in
 * SecureBuffers, which are wiped when they go.
 */
#include "platform/security/AesGcmFileFormat.h"

#include <algorithm>
#include <exception>

#include "base/InvalidDataError.h"
#include "platform/security/AesGcm256.h"
#include "platform/security/CryptoError.h"
#include "platform/security/Pbkdf2HmacSha256.h"

namespace qv::platform {

namespace {

// The layout sizes must equal the sizes the cipher checks, or Seal and Open would fail with
// ArgumentError at run time.
static_assert(AesGcmFileFormat::KeySizeBytes == AesGcm256::KeySizeBytes &&
              AesGcmFileFormat::NonceSizeBytes == AesGcm256::NonceSizeBytes &&
              AesGcmFileFormat::TagSizeBytes == AesGcm256::TagSizeBytes);

SecureBuffer DeriveKey(std::string_view password, std::span<const std::uint8_t> salt,
                       std::uint32_t iterations) {
    SecureBuffer key(AesGcmFileFormat::KeySizeBytes);
    // The UTF-8 bytes of the password, in a buffer of our own that is cleared.
    SecureBuffer passwordBytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
    Pbkdf2HmacSha256::DeriveKey(passwordBytes.Span(), salt, iterations, key.Span());
    return key;
}

}  // namespace

SecureBuffer AesGcmFileFormat::Seal(std::span<const std::uint8_t> plaintext,
                                    std::string_view password,
                                    std::span<const std::uint8_t, SaltSizeBytes> salt,
                                    std::span<const std::uint8_t, NonceSizeBytes> nonce,
                                    std::uint32_t iterations) {
    SecureBuffer key = DeriveKey(password, salt, iterations);
    // For a 5-byte plaintext the file is 44 + 5 = 49 bytes: salt at 0–15, nonce at 16–27, tag at
    // 28–43 and ciphertext from 44.
    SecureBuffer file(HeaderSizeBytes + plaintext.size());
    auto out = file.Span();
    std::copy(salt.begin(), salt.end(), out.begin());
    std::copy(nonce.begin(), nonce.end(), out.begin() + SaltSizeBytes);
    AesGcm256::Encrypt(key.Span(), nonce, plaintext, out.subspan(HeaderSizeBytes),
                       out.subspan(SaltSizeBytes + NonceSizeBytes, TagSizeBytes));
    return file;
}

SecureBuffer AesGcmFileFormat::Open(std::span<const std::uint8_t> allBytes,
                                    std::string_view password, std::uint32_t iterations) {
    if (allBytes.size() < HeaderSizeBytes) {
        throw base::InvalidDataError("Encrypted file is too short or corrupted.");
    }
    auto salt = allBytes.subspan(0, SaltSizeBytes);
    auto nonce = allBytes.subspan(SaltSizeBytes, NonceSizeBytes);
    auto tag = allBytes.subspan(SaltSizeBytes + NonceSizeBytes, TagSizeBytes);
    auto ciphertext = allBytes.subspan(HeaderSizeBytes);
    if (ciphertext.empty()) {
        throw base::InvalidDataError("Encrypted file has no ciphertext payload.");
    }

    // The salt is read from the file, so the right password yields the same key Seal used.
    SecureBuffer key = DeriveKey(password, salt, iterations);
    SecureBuffer plaintext(ciphertext.size());
    try {
        AesGcm256::Decrypt(key.Span(), nonce, ciphertext, tag, plaintext.Span());
    } catch (const CryptoError&) {
        std::throw_with_nested(base::InvalidDataError(
            "Failed to decrypt file. Password may be wrong or file is corrupted."));
    }
    return plaintext;
}

}  // namespace qv::platform
