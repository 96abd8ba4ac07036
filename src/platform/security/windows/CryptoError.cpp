/*
 * Builds a CryptoError whose message ends with the NTSTATUS written as eight upper-case hex
 * digits.
 */
#include "platform/security/CryptoError.h"

#include <cstdint>

namespace qv::platform {

CryptoError CryptoError::FromStatus(const std::string& what, long status) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Through uint32, a negative status keeps its bit pattern; digits are filled from the last
    // position back, for example 0x1A gives "0x0000001A".
    auto value = static_cast<std::uint32_t>(status);
    std::string hex = "0x00000000";
    for (int i = 9; i >= 2; --i, value >>= 4)
        hex[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return CryptoError(what + ": NTSTATUS " + hex);
}

}  // namespace qv::platform
