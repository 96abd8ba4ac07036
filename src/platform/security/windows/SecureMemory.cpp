/*
 * Wipes memory with SecureZeroMemory, skipping a null pointer.
 */
#include "platform/security/SecureMemory.h"

#include <windows.h>

namespace qv::platform {

void SecureMemory::Clear(void* data, std::size_t size) noexcept {
    if (data != nullptr) SecureZeroMemory(data, size);
}

}  // namespace qv::platform
