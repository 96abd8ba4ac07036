/*
 * Constructing the encoder always throws on this platform, so Encode only ever returns an empty
 * string.
 */
#include "support/BrotliStream.h"

#include <stdexcept>

namespace qv::test {

BrotliStream::BrotliStream() {
    throw std::logic_error("the Windows test build has no brotli encoder: its curl decodes none");
}

BrotliStream::~BrotliStream() = default;

std::string BrotliStream::Encode(std::string_view, bool) {
    return "";
}

}  // namespace qv::test
