/*
 * Owns the TLS material for a loopback HTTPS server: an authority that issues the server
 * certificate, and an unrelated authority that signs nothing here but whose PEM is kept too. The
 * issued certificate and key go to an httplib SSLServer wrapped in a LoopbackServer.
 */
#include "support/HttpsLoopbackServer.h"

#include "support/TestCertificateAuthority.h"

namespace qv::test {

struct HttpsLoopbackServer::Tls {
    TestCertificateAuthority authority;
    TestCertificateAuthority unrelated{"Quirvane Unrelated Test CA"};
    TestCertificateAuthority::Issued issued;
};

HttpsLoopbackServer::HttpsLoopbackServer(Names names) : tls_(std::make_unique<Tls>()) {
    // Any value other than Names::Loopback gets a certificate that names only "elsewhere.invalid"
    // and no IP addresses, so it matches no loopback name.
    tls_->issued = names == Names::Loopback
                       ? tls_->authority.IssueServerCertificate()
                       : tls_->authority.IssueServerCertificate({"elsewhere.invalid"}, {});
    handlers_ = std::make_unique<LoopbackServer>(
        std::make_unique<httplib::SSLServer>(tls_->issued.certificate.get(),
                                             tls_->issued.key.get()),
        true);
    authorityPem_ = tls_->authority.CertificatePem();
    unrelatedPem_ = tls_->unrelated.CertificatePem();
}

// The server goes before the credentials it was made with.
HttpsLoopbackServer::~HttpsLoopbackServer() {
    handlers_.reset();
}

void HttpsLoopbackServer::Start() {
    handlers_->Start();
    // The port is known only once the server has started.
    port_ = handlers_->Port();
}

}  // namespace qv::test
