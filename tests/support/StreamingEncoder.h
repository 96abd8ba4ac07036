#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/BrotliStream.h"

namespace qv::test {

// Encodes a body in an HTTP content coding ("gzip", "deflate", "br", or ""
// for none) piece by piece, so a server can send a body of gigabytes that it
// never holds whole.
class StreamingEncoder {
  public:
    explicit StreamingEncoder(std::string coding) : coding_(std::move(coding)) {
        if (coding_ == "gzip" || coding_ == "deflate") {
            int windowBits = coding_ == "gzip" ? 15 + 16 : 15;
            if (deflateInit2(&zlib_, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK) {
                throw std::runtime_error("deflateInit2 failed");
            }
        } else if (coding_ == "br") {
            brotli_ = std::make_unique<BrotliStream>();
        } else if (!coding_.empty()) {
            throw std::invalid_argument("unknown content coding " + coding_);
        }
    }
    ~StreamingEncoder() {
        if (coding_ == "gzip" || coding_ == "deflate") deflateEnd(&zlib_);
    }
    StreamingEncoder(const StreamingEncoder&) = delete;
    StreamingEncoder& operator=(const StreamingEncoder&) = delete;

    // The encoded form of the next piece; with last, the coding's end too.
    std::string Encode(std::string_view data, bool last) {
        if (coding_.empty()) return std::string(data);
        return brotli_ != nullptr ? brotli_->Encode(data, last) : Zlib(data, last);
    }

  private:
    std::string Zlib(std::string_view data, bool last) {
        std::string out;
        std::array<char, 64 * 1024> buffer;
        zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zlib_.avail_in = static_cast<uInt>(data.size());
        int rc = Z_OK;
        do {
            zlib_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zlib_.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&zlib_, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            out.append(buffer.data(), buffer.size() - zlib_.avail_out);
        } while (zlib_.avail_out == 0 || (last && rc != Z_STREAM_END));
        return out;
    }

    std::string coding_;
    z_stream zlib_{};
    std::unique_ptr<BrotliStream> brotli_;
};

}  // namespace qv::test
