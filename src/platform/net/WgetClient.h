#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/HeaderMap.h"
#include "platform/net/CookieJar.h"
#include "platform/net/WgetResult.h"

namespace qv::platform {

// One configured HTTP client for a series of fetches, one at a time. Its
// connection settings are fixed at construction; connections are pooled and
// reused from fetch to fetch, and with cookies enabled the cookies one
// response sets go out with the later requests of the same client.
//
// Only http and https addresses are fetched. Server certificates are always
// validated; QV_CA_FILE (environment, else the build-time default) may name
// an extra PEM file of trusted certificate authorities.
class WgetClient {
  public:
    static constexpr std::int32_t TimeoutSecondsDefault = 30;
    static constexpr std::int32_t RetriesDefault = 1;
    static constexpr std::int32_t MaxRedirectsDefault = 5;
    // File mode's file buffer, and the most libcurl receives at a time.
    // libcurl hands a body on in pieces of 16 KiB whatever it receives;
    // gathered, they reach the file in writes of this size, small enough to
    // be still in the processor's cache when written.
    static constexpr std::size_t BufferSize = 262144;

    // Largest body a fetch accepts, counted after content decoding; past it
    // the transfer stops and the fetch fails without a further attempt.
    // Memory mode holds index pages and JSON documents (a few MB when real;
    // an edition document with every article's text about 18 MB), file mode
    // page files.
    static constexpr std::uint64_t kMaxMemoryBodyBytes = std::uint64_t{32} << 20;
    static constexpr std::uint64_t kMaxFileBodyBytes = std::uint64_t{1} << 30;
    // Past kMaxMemoryBodyBytes, a decoded body may be at most this many times
    // the bytes received for it; stacked codings (gzip, gzip, gzip) grow a
    // few hundred bytes into gigabytes. Real bodies stay far below: HTML and
    // JSON 5 to 30 times, page files about once. Refused like a body over
    // the limit.
    static constexpr std::uint64_t kMaxDecodedBytesPerWireByte = 100;
    // Least body that must arrive in each TimeoutSeconds window after the
    // headers; a body slower than that fails the attempt like a time-out.
    static constexpr std::uint64_t kMinBodyBytesPerTimeLimit = 1024;

    // A timeoutSeconds or maxRedirects of 0 or less takes its default; a
    // timeoutSeconds above 2147483 throws std::out_of_range.
    // ignoreCertificateErrors is only kept and reported: certificates are
    // validated whatever it says.
    explicit WgetClient(std::int32_t timeoutSeconds = TimeoutSecondsDefault,
                        bool followRedirects = true,
                        std::int32_t maxRedirects = MaxRedirectsDefault, bool enableCookies = false,
                        bool ignoreCertificateErrors = false);
    ~WgetClient();
    WgetClient(const WgetClient&) = delete;
    WgetClient& operator=(const WgetClient&) = delete;

    // Time limit of one attempt, in seconds: connecting, sending and waiting
    // for the response headers, redirect hops included. The body then has to
    // bring kMinBodyBytesPerTimeLimit in every such span.
    std::int32_t TimeoutSeconds() const noexcept;
    bool FollowRedirects() const noexcept;
    std::int32_t MaxRedirects() const noexcept;
    bool EnableCookies() const noexcept;
    bool IgnoreCertificateErrors() const noexcept;

    // Attempts per fetch (not repeats); a negative value counts as 1 and 0
    // makes no attempt. Read when a fetch starts.
    std::int32_t Retries() const noexcept;
    void SetRetries(std::int32_t retries) noexcept;

    // File mode: do not fetch when the target file already exists.
    bool SkipIfExists() const noexcept;
    void SetSkipIfExists(bool skipIfExists) noexcept;

    // A lower limit than the mode's own for the bodies of this client, for
    // files known to be small; never above kMaxFileBodyBytes, and memory mode
    // keeps kMaxMemoryBodyBytes when that is lower. Read when a fetch starts.
    std::uint64_t MaxBodyBytes() const noexcept;
    void SetMaxBodyBytes(std::uint64_t bytes) noexcept;

    // The jar in use; null when cookies are disabled.
    std::shared_ptr<const CookieJar> CookieContainer() const noexcept;

    // One GET (or POST when postData is not empty) with up to Retries
    // attempts; 5xx answers, transport failures, time-outs and bodies that
    // arrive too slowly are retried, nothing else; a body over the limit is not.
    // Memory mode when outputPath is absent or blank: the body is kept as
    // bytes and UTF-8 text. File mode otherwise: a 2xx body streams into
    // outputPath + ".temp", which replaces outputPath once complete.
    // Failures come back in the result. Throws base::ArgumentError for a
    // blank url, the filesystem error when the target's folder cannot be
    // created, and base::OperationCanceledError when ct is cancelled as an
    // attempt is about to start. A "post-data" entry in headers is never
    // sent; a "Content-Type" entry becomes the POST body's content type.
    WgetResult Run(const std::optional<std::string>& url,
                   const std::optional<base::HeaderMap>& headers = std::nullopt,
                   const std::optional<std::string>& postData = std::nullopt,
                   const std::optional<std::string>& outputPath = std::nullopt,
                   std::stop_token ct = {});

    // Adds a cookie for the host of an absolute url (no effect without
    // cookies or without such a url). Throws base::ArgumentError for a name
    // or value the jar refuses.
    void SetCookie(const std::optional<std::string>& url, std::string_view name,
                   std::string_view value);

    // Replaces the jar by a new empty one; works at any time. No effect
    // without cookies.
    void ClearCookies();

    // Releases connections and the jar; a second call does nothing. The
    // client is not used afterwards (Run then throws std::logic_error).
    void Dispose() noexcept;

  private:
    struct Impl;
    std::int32_t timeoutSeconds_;
    bool followRedirects_;
    std::int32_t maxRedirects_;
    bool enableCookies_;
    bool ignoreCertificateErrors_;
    std::int32_t retries_ = RetriesDefault;
    bool skipIfExists_ = false;
    std::uint64_t maxBodyBytes_ = kMaxFileBodyBytes;
    std::shared_ptr<CookieJar> cookies_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
