/*
 * Derives key bytes from a password and salt with PBKDF2 over HMAC-SHA256 through OpenSSL's
 * EVP_KDF interface. DeriveKey checks its arguments and fetches the PBKDF2 algorithm and a
 * context. It then passes password, salt, iteration count, digest name and the PKCS5 flag as one
 * OSSL_PARAM array and fills the whole key span. Any failure throws, and a failed derivation first
 * wipes the key.
 */
#include "platform/security/Pbkdf2HmacSha256.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "base/ArgumentError.h"
#include "platform/security/CryptoError.h"
#include "platform/security/OpenSslHandles.h"
#include "platform/security/SecureMemory.h"

namespace qv::platform {

namespace {

// OpenSSL wants a real pointer even for an empty octet string.
void* OctetData(std::span<const std::uint8_t> bytes) {
    // Static, so the pointer stays valid after return; it is only ever passed together with a
    // length of zero.
    static std::uint8_t empty = 0;
    return bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
}

}  // namespace

void Pbkdf2HmacSha256::DeriveKey(std::span<const std::uint8_t> password,
                                 std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                 std::span<std::uint8_t> key) {
    if (iterations == 0) throw base::ArgumentError("iterations", "iterations must be positive.");
    if (key.empty()) throw base::ArgumentError("key", "key must not be empty.");

    ossl::KdfPtr kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
    if (!kdf) throw CryptoError::FromOpenSsl("PBKDF2 is not available");
    ossl::KdfCtxPtr ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) throw CryptoError::FromOpenSsl("cannot create a PBKDF2 context");

    // OSSL_KDF_PARAM_ITER is read as a 64-bit unsigned integer, so the 32-bit count is widened
    // into a variable whose address lives through the derive call.
    std::uint64_t iter = iterations;
    // pkcs5 = 1: the plain RFC algorithm, without SP 800-132's minimum sizes,
    // which published files and vectors do not all meet.
    int pkcs5 = 1;
    // A writable array because the construct call takes a non-const char pointer; the size 0 below
    // lets OpenSSL take the length from the terminating null.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, OctetData(password),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, OctetData(salt), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    // The key span's length is the output length: 32 bytes is one SHA-256 block, while 48 bytes
    // takes two blocks with the second cut to 16 bytes.
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) {
        // Wiped so that a partly written key is not left for the caller.
        SecureMemory::Clear(key.data(), key.size());
        throw CryptoError::FromOpenSsl("PBKDF2-HMAC-SHA256 failed");
    }
}

}  // namespace qv::platform
