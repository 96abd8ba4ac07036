/*
 * Fills sixteen bytes from std::random_device, marks them as a version 4 GUID, and spells each
 * byte as two lower-case hex digits, the high nibble first.
 */
#include "platform/pdf/RandomId.h"

#include <array>
#include <cstdint>
#include <random>

namespace qv::platform {

std::string NewGuidHex() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    // Each draw fills four bytes, its low byte first, so four draws cover all 16.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        auto word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (auto b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

}  // namespace qv::platform
