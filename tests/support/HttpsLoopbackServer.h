#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/LoopbackServer.h"

namespace qv::test {

// An HTTPS server on 127.0.0.1 whose certificate comes from an authority made
// for the tests; point QV_CA_FILE at WriteAuthority() to trust it. Handlers
// are registered on Server() as on a LoopbackServer. On Linux it is one
// in-process TLS server; the Windows build has no TLS server library, so the
// handlers serve plain HTTP and a Linux-side helper (https_front.py, started
// by the CTest fixture) puts TLS in front of them.
class HttpsLoopbackServer {
  public:
    // The names the server's certificate holds.
    enum class Names {
        Loopback,   // localhost, 127.0.0.1 and ::1
        Elsewhere,  // only a host name that is not this one
    };

    explicit HttpsLoopbackServer(Names names = Names::Loopback);
    ~HttpsLoopbackServer();
    HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
    HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

    httplib::Server& Server() noexcept { return handlers_->Server(); }
    void Start();

    // The HTTPS port.
    int Port() const noexcept { return port_; }
    // "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    std::string Url(std::string_view path) const;

    bool WaitForStop(std::chrono::milliseconds max) { return handlers_->WaitForStop(max); }
    std::vector<LoopbackServer::Request> Requests() const { return handlers_->Requests(); }
    std::size_t RequestCount(std::string_view path) const { return handlers_->RequestCount(path); }

    // The issuing authority's certificate as PEM, written to path, which is returned.
    std::filesystem::path WriteAuthority(const std::filesystem::path& path) const;
    // Another authority's certificate, one that issued nothing this server holds.
    std::filesystem::path WriteUnrelatedAuthority(const std::filesystem::path& path) const;

  private:
    struct Tls;  // per platform: the authority and whatever serves TLS

    std::unique_ptr<Tls> tls_;
    std::unique_ptr<LoopbackServer> handlers_;
    int port_ = 0;
    std::string authorityPem_;
    std::string unrelatedPem_;
};

}  // namespace qv::test
