/*
 * Picks the extra certificate-authority file (QV_CA_FILE from the environment when not blank, else
 * the build-time default, trimmed) and has libcurl's OpenSSL context load it into the store beside
 * the existing authorities. Apply hands libcurl a pointer to path, so path must outlive the
 * handle's transfers.
 */
#include "platform/net/ExtraCaFile.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

#include "base/Text.h"

#ifndef QV_CA_FILE_DEFAULT
#define QV_CA_FILE_DEFAULT ""
#endif

namespace qv::platform {
namespace {

// A failed load clears OpenSSL's error queue and fails the handshake with
// CURLE_SSL_CACERT_BADFILE.
CURLcode AddAuthorities(CURL*, void* sslContext, void* userData) {
    const auto* path = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, path->c_str()) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

}  // namespace

std::string ExtraCaFile::Configured() {
    const char* fromEnvironment = std::getenv("QV_CA_FILE");
    if (fromEnvironment != nullptr && !base::IsBlank(fromEnvironment)) {
        return std::string(base::Trim(fromEnvironment));
    }
    return std::string(base::Trim(QV_CA_FILE_DEFAULT));
}

void ExtraCaFile::Apply(CURL* easy, const std::string& path) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddAuthorities);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&path));
}

}  // namespace qv::platform
