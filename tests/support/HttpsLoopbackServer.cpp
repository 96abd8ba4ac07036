/*
 * Builds the server's HTTPS addresses from its port. It also writes either the issuing authority's
 * PEM text or an unrelated one to a file, for clients to trust.
 */
#include "support/HttpsLoopbackServer.h"

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

std::filesystem::path WritePem(const std::filesystem::path& path, const std::string& pem) {
    std::ofstream out(path, std::ios::binary);
    out << pem;
    // The stream is checked after writing, so a file that cannot be opened or written throws
    // instead of leaving an empty or partial authority behind.
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace

std::string HttpsLoopbackServer::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::string HttpsLoopbackServer::Url(std::string_view path) const {
    // path is appended as it is, so it has to begin with "/".
    return BaseUrl() + std::string(path);
}

std::filesystem::path HttpsLoopbackServer::WriteAuthority(const std::filesystem::path& path) const {
    return WritePem(path, authorityPem_);
}

std::filesystem::path HttpsLoopbackServer::WriteUnrelatedAuthority(
    const std::filesystem::path& path) const {
    return WritePem(path, unrelatedPem_);
}

}  // namespace qv::test
