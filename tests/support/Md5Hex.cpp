#include "support/Md5Hex.h"

#include <qpdf/QPDFCryptoProvider.hh>

namespace qv::test {

// qpdf's MD5: the same on both systems, and none of the program's own crypto.
std::string Md5Hex(std::string_view bytes) {
    auto md5 = QPDFCryptoProvider::getImpl();
    md5->MD5_init();
    md5->MD5_update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    md5->MD5_finalize();
    QPDFCryptoImpl::MD5_Digest digest;
    md5->MD5_digest(digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace qv::test
