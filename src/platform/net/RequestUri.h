#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// An absolute address as a request goes out to it: characters an address may
// not hold (blanks, non-ASCII, ...) percent-encoded as UTF-8, escapes already
// present kept, the host left for the HTTP library (international names).
class RequestUri {
  public:
    // Throws std::invalid_argument for a text that is not an absolute address.
    static RequestUri Parse(std::string_view text);

    // A redirect target: an absolute or relative reference against this
    // address. Throws std::invalid_argument when it does not resolve.
    RequestUri Resolve(std::string_view reference) const;

    const std::string& Text() const noexcept { return text_; }
    const std::string& Scheme() const noexcept { return scheme_; }  // lower case
    const std::string& Host() const noexcept { return host_; }      // lower case, IPv6 in []
    bool IsHttpOrHttps() const noexcept { return scheme_ == "http" || scheme_ == "https"; }
    bool IsHttps() const noexcept { return scheme_ == "https"; }

    // Same scheme, host and port: credentials may go along.
    bool SameOrigin(const RequestUri& other) const noexcept;

    // Percent-encodes what an address may not contain, outside the authority.
    static std::string Escape(std::string_view text);

  private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string port_;
};

}  // namespace qv::platform
