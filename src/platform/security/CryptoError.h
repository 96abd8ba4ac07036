#pragma once

#include <stdexcept>
#include <string>

namespace qv::platform {

// A failure of a cryptographic primitive: a tag that does not verify, or an
// error reported by the platform's library (OpenSSL, whose queued error text
// is appended and cleared, or Windows' CNG, whose status code is appended).
class CryptoError : public std::runtime_error {
  public:
    explicit CryptoError(const std::string& what);

    // OpenSSL builds: the what text followed by OpenSSL's pending errors,
    // which are consumed.
    static CryptoError FromOpenSsl(const std::string& what);
    // Windows builds: the what text followed by the NTSTATUS in hexadecimal.
    static CryptoError FromStatus(const std::string& what, long status);
};

}  // namespace qv::platform
