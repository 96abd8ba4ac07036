/*
 * Fills a span with random bytes from OpenSSL's RAND_bytes and throws CryptoError when the
 * generator fails.
 */
#include "platform/security/SecureRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "platform/security/CryptoError.h"

namespace qv::platform {

void SecureRandom::Fill(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // RAND_bytes takes an int count, so a larger span is filled in pieces of at most INT_MAX
        // bytes.
        int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        if (RAND_bytes(bytes.data(), chunk) != 1) {
            throw CryptoError::FromOpenSsl("the secure random generator failed");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(chunk));
    }
}

}  // namespace qv::platform
