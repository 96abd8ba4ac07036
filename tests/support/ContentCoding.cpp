/*
 * Encodes a whole body with zlib in one pass that ends with Z_FINISH. The gzip and zlib forms
 * differ only in the window-bits value handed to deflateInit2.
 */
#include "support/ContentCoding.h"

#include <zlib.h>

#include <stdexcept>

namespace qv::test {
namespace {

std::string ZlibEncode(std::string_view data, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives room for the whole compressed output, so a single deflate call with
    // Z_FINISH can finish the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd frees the stream. The stream is ended even when deflate
    // failed, and only then is the error thrown.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace

std::string GzipEncode(std::string_view data) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
    // ones.
    return ZlibEncode(data, 15 + 16);
}

std::string DeflateEncode(std::string_view data) {
    return ZlibEncode(data, 15);
}

}  // namespace qv::test
