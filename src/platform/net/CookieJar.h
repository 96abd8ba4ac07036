#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class WgetClient;

// The in-memory cookie jar of one WgetClient: cookies that responses set are
// kept here and go out with later requests to matching addresses (domain,
// path, secure and expiry rules). Bounded as browsers bound theirs: past a
// bound the oldest cookies go, so a publisher that sets cookies with every
// response never makes the jar, or the work per response, grow.
class CookieJar {
  public:
    // Cookies held at once, and cookies of one domain.
    static constexpr std::size_t kMaxCookies = 3000;
    static constexpr std::size_t kMaxCookiesPerDomain = 180;
    // A cookie's name and value together; libcurl drops a longer one that a
    // response sets, and Add refuses it.
    static constexpr std::size_t kMaxCookieBytes = 4096;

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
    // Throws base::ArgumentError for an empty or invalid name, a value the
    // jar cannot hold, or a cookie over kMaxCookieBytes.
    void Add(std::string_view host, std::string_view name, std::string_view value);

    // The cookies held now, expired ones left out, oldest first within a
    // domain.
    std::vector<Cookie> List() const;

    // Called after each response with the values of its Set-Cookie lines,
    // for a request to host and requestPath: past kMaxCookiesPerDomain a
    // domain's oldest cookies go; past kMaxCookies the oldest of the domains
    // that hold the most. Work in proportion to the lines, with a reading of
    // the whole jar once every kMaxCookies lines.
    void AfterResponse(std::string_view host, std::string_view requestPath,
                       const std::vector<std::string>& setCookies);

  private:
    friend class WgetClient;
    void* ShareHandle() const noexcept;  // the libcurl share handle holding the store

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
