/*
 * Encrypts and decrypts with AES-256 in GCM mode through Windows CNG. Each call builds a GcmKey,
 * which opens an AES provider, switches it to GCM and imports the secret. It then points an
 * authenticated-mode info block at the nonce and tag and makes one BCryptEncrypt or BCryptDecrypt
 * call. Lengths pass through Length, which throws instead of truncating to ULONG. Decryption
 * reports a tag mismatch as its own CryptoError and wipes the plaintext on any failure.
 */
#include "platform/security/AesGcm256.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/security/CngHandles.h"
#include "platform/security/CryptoError.h"
#include "platform/security/SecureMemory.h"

namespace qv::platform {

namespace {

// CNG takes ULONG lengths; the cipher's files are far smaller.
ULONG Length(std::size_t size) {
    // Throws before the cast below could wrap, for example for a size one above the ULONG maximum.
    if (size > std::numeric_limits<ULONG>::max()) {
        throw CryptoError("AES-256-GCM input is too large");
    }
    return static_cast<ULONG>(size);
}

struct GcmKey {
    // Declared before key, so the key is destroyed before the provider it was made from.
    cng::Algorithm algorithm{BCRYPT_AES_ALGORITHM};
    cng::Key key;

    explicit GcmKey(std::span<const std::uint8_t> secret) {
        cng::Check(
            BCryptSetProperty(algorithm.Get(), BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                              sizeof(BCRYPT_CHAIN_MODE_GCM), 0),
            "AES-256-GCM is not available");
        cng::Check(
            BCryptGenerateSymmetricKey(algorithm.Get(), key.Out(), nullptr, 0,
                                       const_cast<PUCHAR>(secret.data()), Length(secret.size()), 0),
            "cannot initialise AES-256-GCM");
    }
};

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO ModeInfo(std::span<const std::uint8_t> nonce,
                                               std::uint8_t* tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    // The macro fills in the block's size and version fields; the nonce and tag pointers set below
    // are borrowed and must outlive the CNG call.
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = const_cast<PUCHAR>(nonce.data());
    info.cbNonce = static_cast<ULONG>(nonce.size());
    info.pbTag = tag;
    info.cbTag = static_cast<ULONG>(AesGcm256::TagSizeBytes);
    return info;
}

// CNG wants a real pointer even for empty data.
PUCHAR Data(std::span<const std::uint8_t> bytes) {
    // Static, so the pointer stays valid; it is passed only alongside a length of zero.
    static std::uint8_t empty = 0;
    return bytes.empty() ? &empty : const_cast<PUCHAR>(bytes.data());
}

}  // namespace

void AesGcm256::EncryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> plaintext,
                               std::span<std::uint8_t> ciphertext, std::span<std::uint8_t> tag) {
    GcmKey gcm(key);
    auto info = ModeInfo(nonce, tag.data());
    ULONG written = 0;
    // Besides the ciphertext, CNG writes the authentication tag into tag through info.pbTag.
    cng::Check(BCryptEncrypt(gcm.key.Get(), Data(plaintext), Length(plaintext.size()), &info,
                             nullptr, 0, Data(ciphertext), Length(ciphertext.size()), &written, 0),
               "AES-256-GCM failed");
    // GCM output is as long as its input; any other count is treated as a failure.
    if (written != plaintext.size()) throw CryptoError("AES-256-GCM failed");
}

void AesGcm256::DecryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> ciphertext,
                               std::span<const std::uint8_t> tag,
                               std::span<std::uint8_t> plaintext) {
    try {
        GcmKey gcm(key);
        std::uint8_t expectedTag[TagSizeBytes];
        // pbTag is a non-const pointer, so the const input tag is copied into a local array for
        // CNG to compare against.
        std::copy(tag.begin(), tag.end(), expectedTag);
        auto info = ModeInfo(nonce, expectedTag);
        ULONG written = 0;
        NTSTATUS status =
            BCryptDecrypt(gcm.key.Get(), Data(ciphertext), Length(ciphertext.size()), &info,
                          nullptr, 0, Data(plaintext), Length(plaintext.size()), &written, 0);
        // Checked before the general status check, so a wrong key or altered data is reported as a
        // mismatch rather than a generic failure.
        if (status == STATUS_AUTH_TAG_MISMATCH) {
            throw CryptoError("AES-256-GCM authentication tag mismatch");
        }
        cng::Check(status, "AES-256-GCM failed");
        if (written != ciphertext.size()) throw CryptoError("AES-256-GCM failed");
    } catch (...) {
        // Clears whatever CNG may have written, so unauthenticated plaintext is not left for the
        // caller.
        SecureMemory::Clear(plaintext.data(), plaintext.size());
        throw;
    }
}

}  // namespace qv::platform
