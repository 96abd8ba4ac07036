#pragma once

#include <stdexcept>
#include <string>

namespace qv::platform {

// A failure of a cryptographic primitive: a tag that does not verify, or an
// error reported by OpenSSL (whose queued error text is appended and cleared).
class CryptoError : public std::runtime_error {
  public:
    explicit CryptoError(const std::string& what);

    // The what text followed by OpenSSL's pending errors, which are consumed.
    static CryptoError FromOpenSsl(const std::string& what);
};

}  // namespace qv::platform
