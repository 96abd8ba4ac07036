/*
 * OpenSSL implementation of the checked cipher calls. NewContext fetches AES-256-GCM and binds the
 * key, nonce and direction. Update streams the data in int-sized pieces. The final call then
 * produces the tag when encrypting, or checks the tag set beforehand when decrypting. Cipher and
 * context handles are freed by their ossl smart pointers on every path.
 */
#include "platform/security/AesGcm256.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

#include "platform/security/CryptoError.h"
#include "platform/security/OpenSslHandles.h"
#include "platform/security/SecureMemory.h"

namespace qv::platform {

namespace {

// EVP takes int lengths; larger inputs go through in pieces.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

ossl::CipherCtxPtr NewContext(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> nonce, bool encrypt) {
    ossl::CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    if (!cipher) throw CryptoError::FromOpenSsl("AES-256-GCM is not available");
    ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw CryptoError::FromOpenSsl("cannot create a cipher context");
    // 12 bytes is GCM's default nonce length, so no length parameter is needed.
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), key.data(), nonce.data(), encrypt ? 1 : 0,
                           nullptr) != 1) {
        throw CryptoError::FromOpenSsl("cannot initialise AES-256-GCM");
    }
    return ctx;
}

// Runs the whole input through the context. An empty input makes no call: a
// null input would finish the GCM computation early.
void Update(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < in.size()) {
        // For a 3 GiB input the pieces are 1, 1 and 1 GiB; each one fits in an int, whose limit is
        // about 2 GiB.
        int chunk = static_cast<int>(std::min(kMaxChunk, in.size() - done));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out.data() + done, &written, in.data() + done, chunk) != 1 ||
            written != chunk) {
            throw CryptoError::FromOpenSsl("AES-256-GCM failed");
        }
        done += static_cast<std::size_t>(chunk);
    }
}

}  // namespace

void AesGcm256::EncryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> plaintext,
                               std::span<std::uint8_t> ciphertext, std::span<std::uint8_t> tag) {
    auto ctx = NewContext(key, nonce, true);
    Update(ctx.get(), plaintext, ciphertext);
    int finalLength = 0;
    std::uint8_t none[1];
    // GCM's final step writes no bytes; the one-byte array only gives the call a valid pointer,
    // and any nonzero length counts as failure.
    if (EVP_EncryptFinal_ex(ctx.get(), none, &finalLength) != 1 || finalLength != 0) {
        throw CryptoError::FromOpenSsl("AES-256-GCM failed");
    }
    // The tag can only be read after the final call has completed the authentication computation.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSizeBytes),
                            tag.data()) != 1) {
        throw CryptoError::FromOpenSsl("cannot read the GCM tag");
    }
}

void AesGcm256::DecryptChecked(std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce,
                               std::span<const std::uint8_t> ciphertext,
                               std::span<const std::uint8_t> tag,
                               std::span<std::uint8_t> plaintext) {
    try {
        auto ctx = NewContext(key, nonce, false);
        std::uint8_t expectedTag[TagSizeBytes];
        // Copied because the control call takes a non-const pointer while tag is const.
        std::copy(tag.begin(), tag.end(), expectedTag);
        // The expected tag must be set before the final call, which compares the computed tag
        // against it.
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSizeBytes),
                                expectedTag) != 1) {
            throw CryptoError::FromOpenSsl("cannot set the GCM tag");
        }
        Update(ctx.get(), ciphertext, plaintext);
        int finalLength = 0;
        std::uint8_t none[1];
        // A failure here usually means the tag did not match, and at this point plaintext already
        // holds unauthenticated bytes.
        if (EVP_DecryptFinal_ex(ctx.get(), none, &finalLength) != 1) {
            throw CryptoError::FromOpenSsl("AES-256-GCM authentication tag mismatch");
        }
    } catch (...) {
        // Any failure, including one during context setup, wipes the output so no partial
        // plaintext reaches the caller.
        SecureMemory::Clear(plaintext.data(), plaintext.size());
        throw;
    }
}

}  // namespace qv::platform
