#pragma once

#include <string>
#include <string_view>

namespace qv::test {

// Brotli encoding piece by piece, for StreamingEncoder. The Windows test
// build has no brotli encoder (its curl decodes no brotli): there the
// constructor throws.
class BrotliStream {
  public:
    BrotliStream();
    ~BrotliStream();
    BrotliStream(const BrotliStream&) = delete;
    BrotliStream& operator=(const BrotliStream&) = delete;

    // The encoded form of the next piece; with last, the stream's end too.
    std::string Encode(std::string_view data, bool last);

  private:
    void* state_ = nullptr;
};

}  // namespace qv::test
