#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A certificate authority made on the spot, for TLS servers on loopback:
// point QV_CA_FILE at its certificate and clients trust what it issues.
class TestCertificateAuthority {
  public:
    struct X509Free {
        void operator()(X509* x) const noexcept { X509_free(x); }
    };
    struct KeyFree {
        void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
    };
    using Certificate = std::unique_ptr<X509, X509Free>;
    using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

    struct Issued {
        Certificate certificate;
        Key key;
    };

    // A fresh P-256 key and a self-signed CA certificate named commonName.
    explicit TestCertificateAuthority(const std::string& commonName = "Quirvane Test CA");

    // A server certificate for the given DNS names and IP addresses, signed
    // by this authority. The defaults cover every loopback spelling.
    Issued IssueServerCertificate(const std::vector<std::string>& dnsNames = {"localhost"},
                                  const std::vector<std::string>& ipAddresses = {"127.0.0.1",
                                                                                 "::1"}) const;

    X509* CertificateHandle() const noexcept { return certificate_.get(); }
    std::string CertificatePem() const;
    // Writes the CA certificate as PEM and returns the path.
    std::filesystem::path WriteCertificate(const std::filesystem::path& path) const;

  private:
    Key key_;
    Certificate certificate_;
};

}  // namespace qv::test
