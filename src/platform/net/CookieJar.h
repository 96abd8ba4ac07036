#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class WgetClient;

// The in-memory cookie jar of one WgetClient: cookies that responses set are
// kept here and go out with later requests to matching addresses (domain,
// path, secure and expiry rules).
class CookieJar {
  public:
    struct Cookie {
        std::string Domain;  // without a leading dot
        bool IncludeSubdomains = false;
        std::string Path;
        bool Secure = false;
        long long Expires = 0;  // Unix time; 0 for a session cookie
        std::string Name;
        std::string Value;
    };

    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Adds a session cookie for exactly this host and every path on it.
    // Throws base::ArgumentError for an empty or invalid name or a value the
    // jar cannot hold.
    void Add(std::string_view host, std::string_view name, std::string_view value);

    // The cookies held now, expired ones left out.
    std::vector<Cookie> List() const;

  private:
    friend class WgetClient;
    void* ShareHandle() const noexcept;  // the libcurl share handle holding the store

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
