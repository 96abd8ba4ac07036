/*
 * Derives key bytes with PBKDF2 over HMAC-SHA256 through CNG's BCryptDeriveKeyPBKDF2. DeriveKey
 * checks its arguments, opens a SHA-256 provider in HMAC mode and makes one derivation call. A
 * failure wipes the key and throws with the NTSTATUS.
 */
#include "platform/security/Pbkdf2HmacSha256.h"

#include <limits>

#include "base/ArgumentError.h"
#include "platform/security/CngHandles.h"
#include "platform/security/CryptoError.h"
#include "platform/security/SecureMemory.h"

namespace qv::platform {

namespace {

// CNG wants a real pointer even for an empty password or salt.
PUCHAR Data(std::span<const std::uint8_t> bytes) {
    // Static, so the pointer outlives the call; it is passed only with a length of zero.
    static std::uint8_t empty = 0;
    return bytes.empty() ? &empty : const_cast<PUCHAR>(bytes.data());
}

// Throws instead of truncating a size that does not fit CNG's ULONG.
ULONG Length(std::size_t size) {
    if (size > std::numeric_limits<ULONG>::max()) throw CryptoError("PBKDF2 input is too large");
    return static_cast<ULONG>(size);
}

}  // namespace

void Pbkdf2HmacSha256::DeriveKey(std::span<const std::uint8_t> password,
                                 std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                 std::span<std::uint8_t> key) {
    if (iterations == 0) throw base::ArgumentError("iterations", "iterations must be positive.");
    if (key.empty()) throw base::ArgumentError("key", "key must not be empty.");

    // PBKDF2 uses the provider as its HMAC, so it is opened with the HMAC flag.
    cng::Algorithm hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    NTSTATUS status =
        BCryptDeriveKeyPBKDF2(hmac.Get(), Data(password), Length(password.size()), Data(salt),
                              Length(salt.size()), iterations, key.data(), Length(key.size()), 0);
    if (!cng::Succeeded(status)) {
        // Wiped so that no partial key is left for the caller.
        SecureMemory::Clear(key.data(), key.size());
        throw CryptoError::FromStatus("PBKDF2-HMAC-SHA256 failed", status);
    }
}

}  // namespace qv::platform
