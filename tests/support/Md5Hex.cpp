#include "support/Md5Hex.h"

#include <openssl/evp.h>

#include <array>
#include <cstddef>

namespace qv::test {

std::string Md5Hex(std::string_view bytes) {
    std::array<unsigned char, 16> digest{};
    std::size_t size = 0;
    EVP_Q_digest(nullptr, "MD5", nullptr, bytes.data(), bytes.size(), digest.data(), &size);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace qv::test
