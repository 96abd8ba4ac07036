/*
 * Wipes memory through OPENSSL_cleanse, skipping a null pointer.
 */
#include "platform/security/SecureMemory.h"

#include <openssl/crypto.h>

namespace qv::platform {

void SecureMemory::Clear(void* data, std::size_t size) noexcept {
    if (data != nullptr) OPENSSL_cleanse(data, size);
}

}  // namespace qv::platform
