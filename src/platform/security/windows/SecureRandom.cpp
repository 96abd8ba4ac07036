/*
 * Fills a span with random bytes from the system-preferred CNG generator and throws when it fails.
 */
#include "platform/security/SecureRandom.h"

#include <algorithm>
#include <limits>

#include "platform/security/CngHandles.h"

namespace qv::platform {

void SecureRandom::Fill(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // BCryptGenRandom takes a ULONG count, so a larger span is filled in pieces.
        auto chunk = static_cast<ULONG>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        // With the system-preferred flag, no algorithm handle is passed.
        cng::Check(BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG),
                   "the secure random generator failed");
        bytes = bytes.subspan(chunk);
    }
}

}  // namespace qv::platform
