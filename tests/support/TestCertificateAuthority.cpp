/*
 * Builds a throwaway OpenSSL certificate chain: the constructor makes a key and a self-signed CA
 * certificate, and IssueServerCertificate makes a fresh key and a leaf certificate signed with the
 * CA's key. Each OpenSSL step is checked, and a failure throws runtime_error through Check.
 * NewCertificate fills only the fields both kinds share: version, serial, validity, public key and
 * subject. Callers then set the issuer, add extensions and sign last, because the signature covers
 * only the fields set before it.
 */
#include "support/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate authority: ") + what);
}

TestCertificateAuthority::Key NewKey() {
    // The key is wrapped at once so it is freed on every exit path, including a throwing Check.
    TestCertificateAuthority::Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key generation failed");
    return key;
}

void SetRandomSerial(X509* cert) {
    unsigned char bytes[16];
    Check(RAND_bytes(bytes, sizeof bytes) == 1, "no random serial");
    // Clearing the top bit keeps the 128-bit integer positive: a first byte of 0xC3 becomes 0x43.
    bytes[0] &= 0x7F;  // positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    Check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr,
          "serial");
    BN_free(bn);
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing issuer and subject lets the "hash" and "keyid" key identifier values read the keys
    // they are derived from.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    Check(X509_add_ext(cert, ext, -1) == 1, "extension");
    X509_EXTENSION_free(ext);
}

TestCertificateAuthority::Certificate NewCertificate(EVP_PKEY* subjectKey,
                                                     const std::string& commonName) {
    TestCertificateAuthority::Certificate cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The value 2 means X.509 version 3, the version that can carry extensions.
    X509_set_version(cert.get(), 2);
    SetRandomSerial(cert.get());
    // Validity starts an hour in the past, so a clock running slightly behind still accepts the
    // certificate, and ends 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : key_(NewKey()), certificate_(NewCertificate(key_.get(), commonName)) {
    X509* cert = certificate_.get();
    // Issuer and subject are the same name, which is what makes the certificate self-signed.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    Check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signing");
}

TestCertificateAuthority::Issued TestCertificateAuthority::IssueServerCertificate(
    const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) const {
    Issued issued;
    issued.key = NewKey();
    // The first DNS name becomes the common name, or else the first IP address. With both lists
    // empty, at(0) throws out_of_range.
    std::string commonName = !dnsNames.empty() ? dnsNames.front() : ipAddresses.at(0);
    issued.certificate = NewCertificate(issued.key.get(), commonName);
    X509* cert = issued.certificate.get();
    X509_set_issuer_name(cert, X509_get_subject_name(certificate_.get()));
    std::string altNames;
    for (const auto& n : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + n;
    for (const auto& ip : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
    AddExtension(cert, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, certificate_.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, certificate_.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert, certificate_.get(), NID_subject_alt_name, altNames);
    AddExtension(cert, certificate_.get(), NID_authority_key_identifier, "keyid");
    // Signing with the authority's key_, not issued.key, is what lets the CA certificate verify
    // this one.
    Check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signing");
    return issued;
}

std::string TestCertificateAuthority::CertificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && PEM_write_bio_X509(bio, certificate_.get()) == 1, "PEM");
    char* data = nullptr;
    // The data points into the BIO's own buffer and has no terminating NUL, so it is copied with
    // its length before the BIO is freed.
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::filesystem::path TestCertificateAuthority::WriteCertificate(
    const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << CertificatePem();
    // The stream state is checked after writing, so a path that cannot be opened or a failed write
    // throws.
    Check(static_cast<bool>(out), "writing the certificate");
    return path;
}

}  // namespace qv::test
