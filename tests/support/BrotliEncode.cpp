/*
 * Compresses a whole body into brotli in one call. It throws std::runtime_error when the encoder
 * reports failure.
 */
#include "support/BrotliEncode.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace qv::test {

std::string BrotliEncode(std::string_view data) {
    // The buffer starts at the encoder's worst-case size. The call rewrites size to the bytes it
    // actually produced, and the string is then shrunk to that.
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::string out(size, '\0');
    if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                              &size, reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace qv::test
