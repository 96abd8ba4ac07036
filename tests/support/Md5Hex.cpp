/*
 * Computes MD5 through qpdf's crypto provider, from bytes in memory or from a file read in
 * one-megabyte pieces. The 16-byte digest is returned as 32 lower-case hex characters. HexDigest
 * finalizes the state, so each provider instance yields one digest.
 */
#include "support/Md5Hex.h"

#include <qpdf/QPDFCryptoProvider.hh>

#include <fstream>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

std::string HexDigest(QPDFCryptoImpl& md5) {
    md5.MD5_finalize();
    QPDFCryptoImpl::MD5_Digest digest;
    md5.MD5_digest(digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // Each byte becomes two characters, high nibble first: 0xa7 gives "a7".
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace

// qpdf's MD5: the same on both systems, and none of the program's own crypto.
std::string Md5Hex(std::string_view bytes) {
    auto md5 = QPDFCryptoProvider::getImpl();
    md5->MD5_init();
    md5->MD5_update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return HexDigest(*md5);
}

std::string Md5HexOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an exception.
    if (!in) return "";
    auto md5 = QPDFCryptoProvider::getImpl();
    md5->MD5_init();
    std::vector<char> piece(1 << 20);
    // The last read can hit end of file after filling only part of the buffer. The gcount test
    // still hashes those bytes, and the loop ends once a read brings none.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        md5->MD5_update(reinterpret_cast<const unsigned char*>(piece.data()),
                        static_cast<std::size_t>(in.gcount()));
    return HexDigest(*md5);
}

}  // namespace qv::test
