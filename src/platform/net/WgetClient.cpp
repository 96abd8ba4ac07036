/*
 * Fetches one HTTP or HTTPS address with libcurl, into memory or into a file by way of a temporary
 * one beside it, under retry, redirect, size and rate rules. WgetClient::Run sets up each attempt
 * and judges how it ended. Attempt walks the redirect chain itself, one Hop per request. Each Hop
 * configures an easy handle, drives it on the client's shared multi handle, and takes headers and
 * body through callbacks that set flags. After the transfer those flags are read in a fixed order
 * to pick one outcome.
 */
#include "platform/net/WgetClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ArgumentError.h"
#include "base/FileSystem.h"
#include "base/OperationCanceledError.h"
#include "base/Text.h"
#include "platform/net/BodyFileWriter.h"
#include "platform/net/CurlEasyHandle.h"
#include "platform/net/CurlMultiHandle.h"
#include "platform/net/CurlShareHandle.h"
#include "platform/net/CurlSlist.h"
#include "platform/net/ExtraCaFile.h"
#include "platform/net/HttpStatusName.h"
#include "platform/net/HttpToken.h"
#include "platform/net/RequestUri.h"

namespace qv::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kMaxTimeoutSeconds = 2147483;  // 2^31 - 1 milliseconds
// Cap on parallel connections to one host over the client's multi handle; it is set once, in Impl.
constexpr long kMaxConnectionsPerHost = 8;
// Offered to libcurl, which then decodes these codings itself, so the body callback sees decoded
// bytes and every size bound counts those.
constexpr const char* kAcceptedCodings = "gzip, deflate, br";
constexpr const char* kDefaultContentType = "text/plain; charset=utf-8";
// Longest wait between looks at the deadline and the caller's token.
constexpr std::chrono::milliseconds kPollSlice{50};

// Only these statuses are followed; 304 and any other 3xx response end the chain as final.
bool IsRedirectStatus(int status) noexcept {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

// A header with an empty name, or with a byte outside the HTTP token set such as a space or colon,
// is dropped rather than sent.
bool IsValidHeaderName(std::string_view name) noexcept {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return IsHttpTokenChar(static_cast<unsigned char>(c));
    });
}

// A line break in a value would smuggle further header lines into the request.
bool IsSafeHeaderValue(std::string_view value) noexcept {
    // The explicit length of 3 keeps the NUL in the set; a plain C string would end before it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A header line without its line end and trailing blanks; looks at those
// bytes only, however long the line (a Set-Cookie line may take 4 KB).
std::string_view TrimLineEnd(std::string_view line) noexcept {
    // Example: "Location: /x \r\n" becomes "Location: /x". A line of only blanks becomes empty,
    // which is how Header recognises the end of a header block.
    auto end = line.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// Headers that describe a body; they belong to the body, not the request.
bool IsBodyHeader(std::string_view name) noexcept {
    // Compared without regard to case, so a caller's "content-length" is dropped too; libcurl
    // sends the length of the body it is given.
    static constexpr std::string_view kNames[] = {
        "Allow",          "Content-Disposition", "Content-Encoding", "Content-Language",
        "Content-Length", "Content-Location",    "Content-MD5",      "Content-Range",
        "Expires",        "Last-Modified"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](std::string_view n) { return base::AsciiEqualsIgnoreCase(n, name); });
}

// Credentials the caller meant for the first server only.
bool IsCredentialHeader(std::string_view name) noexcept {
    // Only these three are held back after a cross-origin redirect; every other caller header goes
    // to each hop.
    return base::AsciiEqualsIgnoreCase(name, "Authorization") ||
           base::AsciiEqualsIgnoreCase(name, "Proxy-Authorization") ||
           base::AsciiEqualsIgnoreCase(name, "Cookie");
}

struct RequestHeaders {
    // Kept in the map's order, duplicates included; each entry becomes one header line on every
    // hop.
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::string> contentType;  // held back for the body
};

// Filters the caller's map once per run. The post-data entry is never sent as a header, and
// Content-Type waits until a hop actually posts a body. Names or values that would break the
// request are dropped without notice. No map gives an empty result.
RequestHeaders PrepareHeaders(const std::optional<base::HeaderMap>& headers) {
    RequestHeaders prepared;
    if (!headers) return prepared;
    for (const auto& [name, value] : *headers) {
        if (base::AsciiEqualsIgnoreCase(name, "post-data")) continue;
        if (base::AsciiEqualsIgnoreCase(name, "content-type")) {
            prepared.contentType = value;
            continue;
        }
        if (!IsValidHeaderName(name) || IsBodyHeader(name) || !IsSafeHeaderValue(value)) continue;
        prepared.entries.emplace_back(name, value);
    }
    return prepared;
}

// Case-insensitive. Used to keep a caller's Accept or Expect header instead of the empty lines
// that remove libcurl's defaults.
bool HasHeader(const RequestHeaders& headers, std::string_view name) {
    return std::any_of(headers.entries.begin(), headers.entries.end(),
                       [&](const auto& e) { return base::AsciiEqualsIgnoreCase(e.first, name); });
}

// "64 MiB", "1 GiB", "1 KiB"; bytes when no binary unit divides the count.
std::string FormatByteCount(std::uint64_t bytes) {
    // Largest unit first, so 2^30 bytes reads "1 GiB", not "1024 MiB".
    static constexpr std::pair<int, const char*> kUnits[] = {{30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
    for (const auto& [shift, unit] : kUnits) {
        std::uint64_t size = std::uint64_t{1} << shift;
        // Example: 67108864 is a multiple of 2^20 but below 2^30, so it gives "64 MiB". 1536 is
        // divided evenly by no unit and stays a count of bytes.
        if (bytes >= size && bytes % size == 0) {
            return base::FormatInteger(static_cast<long long>(bytes / size)) + " " + unit;
        }
    }
    return base::FormatInteger(static_cast<long long>(bytes)) + (bytes == 1 ? " byte" : " bytes");
}

std::string TooLargeMessage(std::uint64_t limit) {
    return "The response body is larger than " + FormatByteCount(limit) + ".";
}

// Content-Encoding values are cut to this many bytes in a message.
constexpr std::size_t kMaxShownCodingBytes = 80;

// Names both the growth factor and the codings. contentEncoding_ stops growing once past the cut
// size, so the cut here bounds the length of the message.
std::string OverExpandedMessage(std::string_view codings) {
    std::string text =
        "The response body grows more than " +
        base::FormatInteger(static_cast<long long>(WgetClient::kMaxDecodedBytesPerWireByte)) +
        "-fold when decoded";
    if (!codings.empty()) {
        text += " (Content-Encoding: ";
        if (codings.size() > kMaxShownCodingBytes) {
            text += std::string(codings.substr(0, kMaxShownCodingBytes)) + "...";
        } else {
            text += codings;
        }
        text += ")";
    }
    return text + ".";
}

// Example: a 30-second limit reads "... in 30 seconds"; a one-second limit takes the singular.
std::string TooSlowMessage(std::int32_t seconds) {
    return "The response body arrived too slowly: less than " +
           FormatByteCount(WgetClient::kMinBodyBytesPerTimeLimit) + " in " +
           base::FormatInteger(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Example: the second of three attempts gives " (attempt 2/3).", final full stop included.
std::string AttemptSuffix(int attempt, int attempts) {
    return " (attempt " + base::FormatInteger(attempt) + "/" + base::FormatInteger(attempts) + ").";
}

// How one attempt ended, before the retry rules look at it.
struct AttemptOutcome {
    // TimedOut: the header time limit ran out or the body came too slowly;
    // retried, and its message is the whole text.
    enum class Kind { Completed, TimedOut, Transport, Unexpected };
    // Completed only says the transfer ended; the status decides whether it succeeded.
    Kind kind = Kind::Completed;
    std::optional<int> status;        // of the final response, once its headers arrived
    std::string message;              // failure message of the underlying error
    std::optional<std::string> body;  // memory mode: the complete body
    bool refused = false;  // by a bound on the body (its size, growth or rate); message says which

    // Used both when the header deadline passes and when libcurl reports its own timeout before
    // any response.
    static AttemptOutcome TimeLimit() {
        return Fail(Kind::TimedOut, "Request timeout or was cancelled internally");
    }

    // Refusals are Unexpected and so are never retried, since a second try would meet the same
    // bound. The too-slow case is built by hand as TimedOut instead.
    static AttemptOutcome Refuse(std::string message, std::optional<int> status) {
        AttemptOutcome o = Fail(Kind::Unexpected, std::move(message), status);
        o.refused = true;
        return o;
    }

    static AttemptOutcome Fail(Kind kind, std::string message, std::optional<int> status = {}) {
        AttemptOutcome o;
        o.kind = kind;
        o.message = std::move(message);
        o.status = status;
        return o;
    }
};

// Every reference points into locals of WgetClient::Run, so a settings object is valid only for
// the attempt it is built for.
struct AttemptSettings {
    const CurlMultiHandle& multi;
    std::int32_t timeoutSeconds;
    bool followRedirects;
    std::int32_t maxRedirects;
    std::uint64_t maxBodyBytes;  // decoded
    CookieJar* cookies;          // null without cookies
    void* cookieShare;           // the jar's libcurl share; null without cookies
    const std::string& extraCa;  // empty without an extra authority file
    const std::string& url;      // trimmed, as the caller gave it
    const std::optional<std::string>& postData;
    const RequestHeaders& headers;
    const std::string* tempPath;  // null in memory mode
    const std::stop_token& ct;
};

// One attempt: the request and the redirect hops it follows, up to the final
// response and, for the modes that want it, its body.
class Attempt {
  public:
    // Holds the settings by reference, so an Attempt must not outlive the Run call that made it.
    explicit Attempt(const AttemptSettings& s) : s_(s) {}

    // Parses the address, checks the scheme, then runs hops until one is not followed, and returns
    // that hop's outcome. The deadline is fixed once here, so all hops share one limit for their
    // header waits. With a 30-second limit and three redirects, the last hop gets whatever the
    // first three left.
    AttemptOutcome Run() {
        RequestUri uri;
        try {
            uri = RequestUri::Parse(s_.url);
        } catch (const std::invalid_argument& e) {
            // An address that does not parse ends the run at once and is not retried.
            return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected, e.what());
        }
        if (!uri.IsHttpOrHttps()) return Unsupported(uri);
        deadline_ = Clock::now() + std::chrono::seconds(s_.timeoutSeconds);
        // An empty body counts as no body, so the request is a GET.
        bool post = s_.postData && !s_.postData->empty();
        bool sendCredentials = true;
        for (int hops = 0;; ++hops) {
            Hop hop(*this, uri, post, sendCredentials, hops);
            AttemptOutcome outcome = hop.Run();
            // Called for every hop, followed redirects included, so cookies set by a redirect are
            // in the jar before the next hop.
            if (s_.cookies != nullptr) hop.NoteCookies(*s_.cookies);
            if (!hop.next) return outcome;
            // 303, and 300 to 302 answering a POST, go on as a GET without body.
            if (hop.status == 303 || (post && hop.status <= 302)) post = false;
            // Once a hop leaves the origin, credentials stay off even if a later hop returns to
            // it. For a.com to b.com to a.com, only the first request carries Authorization.
            sendCredentials = sendCredentials && hop.next->SameOrigin(uri);
            uri = std::move(*hop.next);
        }
    }

  private:
    // Used both at the start of an attempt and for a redirect to another scheme, so both report
    // the same text.
    static AttemptOutcome Unsupported(const RequestUri& uri) {
        return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected,
                                    "The '" + uri.Scheme() + "' scheme is not supported.");
    }

    // One request and its response on the client's connection pool.
    class Hop {
      public:
        // Holds uri by reference; Attempt::Run keeps that RequestUri alive until the hop returns.
        Hop(Attempt& attempt, const RequestUri& uri, bool post, bool sendCredentials, int hops)
            : a_(attempt), uri_(uri), post_(post), sendCredentials_(sendCredentials), hops_(hops) {}

        std::optional<RequestUri> next;  // set when the response is followed
        // Reset at each status line. It keeps the last parsed code, or 0 when the line had no
        // number from 0 to 999.
        int status = 0;

        // Tells the jar what this hop's responses set.
        void NoteCookies(CookieJar& jar) const {
            if (!setCookies_.empty()) jar.AfterResponse(CookieHost(), RequestPath(), setCookies_);
        }

        // Attaches a fresh easy handle to the shared multi handle and pumps it until libcurl
        // reports it done, or a local limit, the deadline or the caller's token breaks the loop.
        // It then turns the flags left by the callbacks into one outcome. The checks run in
        // priority order: cancel, header deadline, redirect error, followed redirect, no response,
        // then body failures. So a cancel takes precedence over, say, a write error.
        AttemptOutcome Run() {
            const AttemptSettings& s = a_.s_;
            CurlEasyHandle easy;
            // Kept for the callbacks, which ask the handle for the content length and the bytes
            // received.
            easy_ = easy.get();
            CurlSlist headerLines;
            Configure(easy.get(), headerLines);
            // Declared after easy and headerLines, so it is destroyed before either of them.
            CurlMultiHandle::Attachment attached(s.multi, easy.get());

            CURLcode code = CURLE_OK;
            bool done = false;
            bool timedOut = false;
            bool canceled = false;
            bool tooSlow = false;
            for (;;) {
                int running = 0;
                CURLMcode mc = curl_multi_perform(s.multi.get(), &running);
                if (mc != CURLM_OK) {
                    return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected,
                                                curl_multi_strerror(mc));
                }
                int queued = 0;
                // Drains every queued message. Only the DONE message for this hop's handle ends
                // the loop, and its result code is kept.
                while (CURLMsg* msg = curl_multi_info_read(s.multi.get(), &queued)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) {
                        done = true;
                        code = msg->data.result;
                    }
                }
                if (done) break;
                auto now = Clock::now();
                // The header deadline no longer applies once the final headers are in; a redirect
                // whose body is being drained is still under it.
                if (!finalHeaders_ && now >= a_.deadline_) {
                    timedOut = true;
                    break;
                }
                // The time limit covers the headers; the body has to keep coming at
                // a least rate, judged over whole spans of the limit, so a body that
                // drips ends as surely as one that stops.
                if (finalHeaders_ && now - spanStart_ >= std::chrono::seconds(s.timeoutSeconds)) {
                    // Example: with a 30-second limit, each 30-second span after the headers must
                    // add at least kMinBodyBytesPerTimeLimit decoded bytes. A surplus in one span
                    // does not carry over to the next.
                    if (spanBytes_ < WgetClient::kMinBodyBytesPerTimeLimit) {
                        tooSlow = true;
                        break;
                    }
                    spanStart_ = now;
                    spanBytes_ = 0;
                }
                // Checked between polls, so a cancel is noticed after at most one poll wait.
                if (s.ct.stop_requested()) {
                    canceled = true;
                    break;
                }
                // Before the headers, the wait is clamped to the time left, so the deadline is met
                // closely: with 20 ms left it waits 20 ms, and with none left it waits 1 ms.
                auto wait = kPollSlice;
                if (!finalHeaders_) {
                    auto left = std::chrono::ceil<std::chrono::milliseconds>(a_.deadline_ - now);
                    wait = std::clamp(left, std::chrono::milliseconds(1), kPollSlice);
                }
                // Returns early when the transfer has activity; its return value is not examined.
                curl_multi_poll(s.multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
            }

            std::optional<int> finalStatus;
            if (finalHeaders_) finalStatus = status;
            // Reports the status when headers had arrived, so the caller still sees, for example,
            // 200 for a download it cancelled.
            if (canceled) {
                return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected,
                                            base::OperationCanceledError().what(), finalStatus);
            }
            if (timedOut) return AttemptOutcome::TimeLimit();
            if (redirectError_) {
                return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected, *redirectError_);
            }
            // A followed redirect's body is only drained; how that ended does not matter.
            if (next) return AttemptOutcome{};
            // No final headers and no timeout means libcurl failed before any usable response, for
            // example on connecting or during TLS.
            if (!finalHeaders_) return BeforeResponse(code);
            if (sinkError_) {
                return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected, *sinkError_,
                                            finalStatus);
            }
            if (tooLarge_)
                return AttemptOutcome::Refuse(TooLargeMessage(s.maxBodyBytes), finalStatus);
            if (overExpanded_) {
                return AttemptOutcome::Refuse(OverExpandedMessage(contentEncoding_), finalStatus);
            }
            if (tooSlow) {
                AttemptOutcome slow = AttemptOutcome::Fail(
                    AttemptOutcome::Kind::TimedOut, TooSlowMessage(s.timeoutSeconds), finalStatus);
                slow.refused = true;
                return slow;
            }
            // stopped_ marks the deliberate stop of a non-2xx response in file mode; its write
            // error is expected and is not treated as a failure.
            if (code != CURLE_OK && !stopped_) return BodyCutShort(Message(code), finalStatus);
            AttemptOutcome outcome;
            outcome.status = finalStatus;
            // If closing throws, the attempt is Unexpected, the run fails, and Run removes the
            // temporary file.
            if (file_) {
                try {
                    file_->Close();
                } catch (const std::exception& e) {
                    return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected, e.what(),
                                                finalStatus);
                }
            }
            // In file mode body stays unset because the bytes are in the temporary file.
            if (!s.tempPath) outcome.body = std::move(body_);
            return outcome;
        }

      private:
        // Undecided until the final headers or a followed redirect are seen; bodies of interim
        // responses land there and are dropped.
        enum class Sink { Undecided, Discard, Memory, File };

        // Sets every option anew on a fresh handle for each hop. libcurl is told not to follow
        // redirects; Attempt walks them, so the credential, method and downgrade rules apply to
        // each hop.
        void Configure(CURL* easy, CurlSlist& lines) {
            const AttemptSettings& s = a_.s_;
            errorBuffer_[0] = '\0';
            curl_easy_setopt(easy, CURLOPT_URL, uri_.Text().c_str());
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            curl_easy_setopt(easy, CURLOPT_PROXY, "");  // ignore proxy settings of the environment
            // Keeps libcurl from using signals, as libcurl requires when transfers run on threads
            // other than the main one.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kAcceptedCodings);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(WgetClient::BufferSize));
            // libcurl writes its detailed message into this member, so the Hop must stay in place
            // while the handle is in use.
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Hop::OnHeader);
            // Both callbacks get this Hop back as their last argument.
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::OnBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
            if (s.cookies != nullptr) {
                curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(s.cookieShare));
                // An empty file name turns on libcurl's cookie engine without reading any file;
                // the share handle points that engine at the jar's cookies.
                curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
            }
            if (!s.extraCa.empty()) ExtraCaFile::Apply(easy, s.extraCa);

            // Several Cookie entries from the caller are joined: "a=1" and "b=2" become "a=1;
            // b=2". Empty entries are skipped.
            std::string callerCookies;
            for (const auto& [name, value] : s.headers.entries) {
                // Dropped after a cross-origin hop, as Attempt::Run decided.
                if (!sendCredentials_ && IsCredentialHeader(name)) continue;
                // With a jar, libcurl writes the caller's cookies into its own Cookie
                // line; a second Cookie line is not allowed and servers read only one.
                if (s.cookies != nullptr && base::AsciiEqualsIgnoreCase(name, "Cookie")) {
                    if (!value.empty()) {
                        if (!callerCookies.empty()) callerCookies += "; ";
                        callerCookies += value;
                    }
                    continue;
                }
                // "Name;" is libcurl's way to send an empty value.
                lines.Append(value.empty() ? name + ";" : name + ": " + value);
            }
            if (!callerCookies.empty()) {
                curl_easy_setopt(easy, CURLOPT_COOKIE, callerCookies.c_str());
            }
            // libcurl's own defaults that the caller did not ask for.
            if (!HasHeader(s.headers, "Accept")) lines.Append("Accept:");
            if (post_) {
                const auto& type = s.headers.contentType;
                // A Content-Type from the caller that is missing, empty or holds a line break
                // falls back to the UTF-8 text default.
                bool custom = type && !type->empty() && IsSafeHeaderValue(*type);
                lines.Append(std::string("Content-Type: ") +
                             (custom ? *type : kDefaultContentType));
                // An empty Expect line stops libcurl from waiting for 100 Continue before it sends
                // the body.
                if (!HasHeader(s.headers, "Expect")) lines.Append("Expect:");
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                // The size is given explicitly, so a body holding NUL bytes is sent whole. libcurl
                // reads postData in place, and postData outlives the hop.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(s.postData->size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.postData->data());
            } else {
                // post_ is false both with no body and after a redirect that turned the POST into
                // a GET.
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            }
            // The list must stay alive until the transfer ends; it is the CurlSlist that Run holds
            // for the hop.
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines.get());
        }

        static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
            // libcurl calls this once per header line, including the status lines of interim and
            // redirect responses. Returning less than the line's size aborts the transfer.
            return static_cast<Hop*>(self)->Header(std::string_view(data, size * count));
        }

        static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
            // Returning fewer bytes than were given aborts the transfer with a write error.
            return static_cast<Hop*>(self)->Body(data, size * count);
        }

        // Each status line starts a new response and clears what the previous one left, for
        // example a 100 Continue. The blank line after it ends a response only when the status is
        // 200 or above, or is an unparsed value below 100, so interim 1xx blocks are passed over.
        std::size_t Header(std::string_view line) {
            // Trailers after the body are of no interest.
            if (finalHeaders_ || next) return line.size();
            std::string_view trimmed = TrimLineEnd(line);
            if (trimmed.substr(0, 5) == "HTTP/") {
                status = 0;
                location_.clear();
                contentEncoding_.clear();
                auto space = trimmed.find(' ');
                if (space != std::string_view::npos) {
                    // Example: "HTTP/1.1 404 Not Found" takes "404 " after the first space and
                    // parses 404; "HTTP/2 200" gives 200.
                    auto code = base::ParseInteger(base::Trim(trimmed.substr(space + 1, 4)));
                    if (code && *code >= 0 && *code <= 999) status = static_cast<int>(*code);
                }
            } else if (base::AsciiStartsWithIgnoreCase(trimmed, "location:")) {
                location_ = base::Trim(trimmed.substr(9));
            } else if (base::AsciiStartsWithIgnoreCase(trimmed, "set-cookie:")) {
                if (a_.s_.cookies != nullptr) {
                    // Collected only when there is a jar; NoteCookies hands them over after the
                    // hop.
                    setCookies_.emplace_back(TrimHttpBlanks(trimmed.substr(11)));
                }
            } else if (base::AsciiStartsWithIgnoreCase(trimmed, "content-encoding:")) {
                // Kept only to name the codings in a refusal.
                if (contentEncoding_.size() <= kMaxShownCodingBytes) {
                    if (!contentEncoding_.empty()) contentEncoding_ += ", ";
                    contentEncoding_ += TrimHttpBlanks(trimmed.substr(17));
                }
            } else if (trimmed.empty() && (status >= 200 || status < 100)) {
                // Returning 0 stops libcurl. That happens for a redirect to another scheme, a
                // file-mode error status, or a file that cannot be opened.
                return HeadersComplete() ? line.size() : 0;
            }
            return line.size();
        }

        // Decides what becomes of the response; false stops the transfer.
        bool HeadersComplete() {
            const AttemptSettings& s = a_.s_;
            // Example: with maxRedirects 10, hops 0 to 9 may follow, so up to ten redirects are
            // taken and an eleventh redirect response is returned as final.
            if (s.followRedirects && IsRedirectStatus(status) && !location_.empty() &&
                hops_ < s.maxRedirects) {
                std::optional<RequestUri> target;
                try {
                    target = uri_.Resolve(location_);
                } catch (const std::invalid_argument&) {
                    // An unusable address: the redirect response stays final.
                }
                // A redirect to another scheme, such as ftp:, is an error rather than a final
                // response.
                if (target && !target->IsHttpOrHttps()) {
                    redirectError_ = Unsupported(*target).message;
                    return false;
                }
                // Never from an encrypted address down to a plain one.
                if (target && !(uri_.IsHttps() && !target->IsHttps())) {
                    // The redirect's own body is read and dropped, so its transfer ends normally.
                    next = std::move(target);
                    sink_ = Sink::Discard;
                    return true;
                }
            }
            // Reached for every final response, including a redirect that is not followed: past
            // the limit, without Location, unresolvable, or a step down from https.
            finalHeaders_ = true;
            spanStart_ = Clock::now();
            // Memory mode keeps the body of every status, error pages included.
            if (!s.tempPath) {
                sink_ = Sink::Memory;
                return true;
            }
            if (status < 200 || status > 299) {
                stopped_ = true;  // file mode reads no error bodies
                return false;
            }
            try {
                // The file is opened only once a 2xx response is certain, so an error status never
                // reaches it.
                file_.emplace(*s.tempPath, WgetClient::BufferSize);
            } catch (const std::exception& e) {
                sinkError_ = e.what();
                return false;
            }
            // Room for the whole body at once, when its length is that of the
            // file (nothing decodes it) and within the bound it has to keep.
            curl_off_t length = -1;
            // Example: a gzip response's Content-Length counts compressed bytes, so nothing is
            // reserved. A plain 5000-byte body within the bound reserves 5000.
            if (contentEncoding_.empty() &&
                curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0 && static_cast<std::uint64_t>(length) <= s.maxBodyBytes) {
                file_->Reserve(static_cast<std::uint64_t>(length));
            }
            sink_ = Sink::File;
            return true;
        }

        // Counts and bounds bytes only for the final response's sinks; bodies of redirects and
        // interim responses pass uncounted.
        std::size_t Body(const char* data, std::size_t size) {
            if (sink_ == Sink::Memory || sink_ == Sink::File) {
                // Stops the transfer at once, before an oversized body takes
                // the memory or the disk.
                if (size > a_.s_.maxBodyBytes - bodyBytes_) {
                    tooLarge_ = true;
                    return 0;
                }
                bodyBytes_ += size;
                spanBytes_ += size;
                // The growth check starts only once the decoded body passes kMaxMemoryBodyBytes,
                // so a small body with a high ratio is let through.
                if (bodyBytes_ > WgetClient::kMaxMemoryBodyBytes && OutgrowsBytesReceived()) {
                    overExpanded_ = true;
                    return 0;
                }
            }
            switch (sink_) {
                case Sink::Memory:
                    body_.append(data, size);
                    break;
                case Sink::File:
                    try {
                        // A failed write stops the transfer; its message is reported after the
                        // loop.
                        file_->Write(data, size);
                    } catch (const std::exception& e) {
                        sinkError_ = e.what();
                        return 0;
                    }
                    break;
                case Sink::Discard:
                case Sink::Undecided:
                    break;
            }
            return size;
        }

        // IPv6 hosts lose their brackets: "[::1]" becomes "::1".
        std::string CookieHost() const {
            std::string host = uri_.Host();
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            return host;
        }

        // The path of the address, without its query: what a cookie's path
        // defaults to is taken from it.
        std::string_view RequestPath() const {
            std::string_view text = uri_.Text();
            auto scheme = text.find("://");
            text.remove_prefix(scheme == std::string_view::npos ? 0 : scheme + 3);
            auto start = text.find_first_of("/?#");
            if (start == std::string_view::npos || text[start] != '/') return "/";
            text.remove_prefix(start);
            return text.substr(0, text.find_first_of("?#"));
        }

        // libcurl counts the bytes received before it decodes them.
        bool OutgrowsBytesReceived() const {
            curl_off_t received = 0;
            // When libcurl cannot give the count, the body is let through rather than refused.
            if (curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK ||
                received < 0) {
                return false;
            }
            // Refuses once the decoded bytes exceed the received bytes times
            // kMaxDecodedBytesPerWireByte.
            return bodyBytes_ >
                   static_cast<std::uint64_t>(received) * WgetClient::kMaxDecodedBytesPerWireByte;
        }

        // Memory mode retries a body cut short; file mode gives up.
        AttemptOutcome BodyCutShort(std::string message, std::optional<int> status) const {
            auto kind =
                a_.s_.tempPath ? AttemptOutcome::Kind::Unexpected : AttemptOutcome::Kind::Transport;
            return AttemptOutcome::Fail(kind, std::move(message), status);
        }

        // Sorts a failure that came before any response. A libcurl timeout reads as the time
        // limit, and a malformed address ends the run. Anything else is a transport error and is
        // retried.
        AttemptOutcome BeforeResponse(CURLcode code) const {
            switch (code) {
                case CURLE_OPERATION_TIMEDOUT:
                    return AttemptOutcome::TimeLimit();
                // The scheme was checked before; what libcurl still refuses is the address.
                case CURLE_URL_MALFORMAT:
                    return AttemptOutcome::Fail(AttemptOutcome::Kind::Unexpected, Message(code));
                // Names the configured file when one was applied; otherwise it falls through to
                // the generic message.
                case CURLE_SSL_CACERT_BADFILE:
                    if (!a_.s_.extraCa.empty()) {
                        return AttemptOutcome::Fail(
                            AttemptOutcome::Kind::Transport,
                            "The trusted CA file '" + a_.s_.extraCa + "' could not be loaded");
                    }
                    [[fallthrough]];
                default:
                    return AttemptOutcome::Fail(AttemptOutcome::Kind::Transport, Message(code));
            }
        }

        // Prefers libcurl's detailed text, with trailing blanks trimmed, over the generic text for
        // the code.
        std::string Message(CURLcode code) const {
            std::string_view text = base::TrimEnd(errorBuffer_);
            return text.empty() ? std::string(curl_easy_strerror(code)) : std::string(text);
        }

        Attempt& a_;
        const RequestUri& uri_;
        bool post_;
        bool sendCredentials_;
        int hops_;
        CURL* easy_ = nullptr;
        std::string location_;
        std::string contentEncoding_;  // of the response, cut for messages
        std::vector<std::string> setCookies_;
        // Set once the final response's headers end; from then on the body sink is fixed and the
        // rate check runs.
        bool finalHeaders_ = false;
        std::uint64_t bodyBytes_ = 0;  // decoded, of the final response
        bool tooLarge_ = false;
        bool overExpanded_ = false;
        Clock::time_point spanStart_;  // of the current span of the time limit
        std::uint64_t spanBytes_ = 0;
        // Set when file mode stops a non-2xx response on purpose.
        bool stopped_ = false;
        Sink sink_ = Sink::Undecided;
        std::string body_;
        std::optional<BodyFileWriter> file_;
        std::optional<std::string> sinkError_;
        std::optional<std::string> redirectError_;
        char errorBuffer_[CURL_ERROR_SIZE];
    };

    const AttemptSettings& s_;
    Clock::time_point deadline_;
};

}  // namespace

struct WgetClient::Impl {
    // Every hop of every attempt of this client uses this one multi handle, so libcurl can reuse
    // its connections.
    CurlMultiHandle multi;
    // Read once per client; an empty text means no extra authority file is applied.
    std::string extraCa = ExtraCaFile::Configured();

    Impl() {
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    }
};

// Example: a timeout of 0 or -5 takes TimeoutSecondsDefault. 3000000 throws, since it exceeds the
// 2^31 - 1 millisecond bound.
WgetClient::WgetClient(std::int32_t timeoutSeconds, bool followRedirects, std::int32_t maxRedirects,
                       bool enableCookies, bool ignoreCertificateErrors)
    : timeoutSeconds_(timeoutSeconds <= 0 ? TimeoutSecondsDefault : timeoutSeconds),
      followRedirects_(followRedirects),
      maxRedirects_(maxRedirects <= 0 ? MaxRedirectsDefault : maxRedirects),
      enableCookies_(enableCookies),
      ignoreCertificateErrors_(ignoreCertificateErrors) {
    if (timeoutSeconds_ > kMaxTimeoutSeconds) {
        throw std::out_of_range("timeoutSeconds must not exceed " +
                                base::FormatInteger(kMaxTimeoutSeconds) + " seconds.");
    }
    // Without cookies the jar stays null, and each attempt gets a null jar and a null share
    // handle.
    if (enableCookies_) cookies_ = std::make_shared<CookieJar>();
    impl_ = std::make_unique<Impl>();
}

WgetClient::~WgetClient() {
    Dispose();
}

std::int32_t WgetClient::TimeoutSeconds() const noexcept {
    return timeoutSeconds_;
}
bool WgetClient::FollowRedirects() const noexcept {
    return followRedirects_;
}
std::int32_t WgetClient::MaxRedirects() const noexcept {
    return maxRedirects_;
}
bool WgetClient::EnableCookies() const noexcept {
    return enableCookies_;
}
bool WgetClient::IgnoreCertificateErrors() const noexcept {
    return ignoreCertificateErrors_;
}
std::int32_t WgetClient::Retries() const noexcept {
    return retries_;
}
void WgetClient::SetRetries(std::int32_t retries) noexcept {
    retries_ = retries;
}
bool WgetClient::SkipIfExists() const noexcept {
    return skipIfExists_;
}
void WgetClient::SetSkipIfExists(bool skipIfExists) noexcept {
    skipIfExists_ = skipIfExists;
}
std::uint64_t WgetClient::MaxBodyBytes() const noexcept {
    return maxBodyBytes_;
}
void WgetClient::SetMaxBodyBytes(std::uint64_t bytes) noexcept {
    // Capped, so a larger value becomes kMaxFileBodyBytes; memory mode applies a second cap per
    // run.
    maxBodyBytes_ = std::min(bytes, kMaxFileBodyBytes);
}

std::shared_ptr<const CookieJar> WgetClient::CookieContainer() const noexcept {
    return cookies_;
}

// Validates the arguments, sets up file mode, then runs attempts until one succeeds or a rule
// stops. Timeouts, transport errors and 5xx statuses retry while attempts remain. Unexpected
// errors, refusals and other statuses stop at once. Each attempt starts with the temporary file
// removed and the messages cleared, so the result describes the last attempt.
WgetResult WgetClient::Run(const std::optional<std::string>& url,
                           const std::optional<base::HeaderMap>& headers,
                           const std::optional<std::string>& postData,
                           const std::optional<std::string>& outputPath, std::stop_token ct) {
    if (base::IsBlank(url)) throw base::ArgumentError::Required("url");
    if (!impl_) throw std::logic_error("The HTTP client has been disposed.");
    // Trimmed once; every attempt starts from this same text.
    const std::string address(base::Trim(*url));

    const bool fileMode = !base::IsBlank(outputPath);
    const std::string target = fileMode ? *outputPath : std::string();
    // Example: output "out/a.bin" is written to "out/a.bin.temp" and renamed on success, so a
    // partial download never sits under the target name.
    const std::string tempPath = fileMode ? target + ".temp" : std::string();
    std::error_code ec;
    if (fileMode) {
        // The skip happens before any network use.
        if (skipIfExists_ && base::FileExists(target)) {
            WgetResult::Fields skipped;
            skipped.SkippedBecauseFileExists = true;
            skipped.OutputPath = target;
            return WgetResult(std::move(skipped));
        }
        fs::path folder = fs::path(target).parent_path();
        if (!folder.empty()) fs::create_directories(folder);  // its error reaches the caller
    }

    const int attempts = retries_ < 0 ? 1 : retries_;
    const RequestHeaders prepared = PrepareHeaders(headers);
    WgetResult::Fields result;
    bool succeeded = false;
    int attempt = 1;
    for (; attempt <= attempts; ++attempt) {
        if (ct.stop_requested()) throw base::OperationCanceledError();
        // Any error from removing it is collected in ec and ignored.
        if (fileMode) fs::remove(tempPath, ec);
        result.ErrorMessage.reset();
        result.Refusal.reset();

        // Memory mode bounds the body by the smaller of the client's bound and
        // kMaxMemoryBodyBytes.
        AttemptSettings settings{
            impl_->multi,
            timeoutSeconds_,
            followRedirects_,
            maxRedirects_,
            fileMode ? maxBodyBytes_ : std::min(maxBodyBytes_, kMaxMemoryBodyBytes),
            cookies_.get(),
            cookies_ ? cookies_->ShareHandle() : nullptr,
            impl_->extraCa,
            address,
            postData,
            prepared,
            fileMode ? &tempPath : nullptr,
            ct};
        AttemptOutcome outcome = Attempt(settings).Run();
        // Not reset between attempts, so a later attempt that fails before any response leaves the
        // earlier status in place.
        if (outcome.status) result.StatusCode = *outcome.status;
        const std::string suffix = AttemptSuffix(attempt, attempts);
        bool last = attempt >= attempts;

        if (outcome.kind == AttemptOutcome::Kind::TimedOut) {
            result.ErrorMessage = outcome.message + suffix;
            // A too-slow body also records a refusal; a plain header timeout does not.
            if (outcome.refused) result.Refusal = outcome.message + ".";
            if (last) break;
            continue;
        }
        if (outcome.kind == AttemptOutcome::Kind::Transport) {
            result.ErrorMessage = "HttpRequestException: " + outcome.message + suffix;
            if (last) break;
            continue;
        }
        if (outcome.kind == AttemptOutcome::Kind::Unexpected) {
            result.ErrorMessage = "Unexpected error: " + outcome.message + suffix;
            // Unexpected outcomes never retry. A refusal keeps its message without the attempt
            // suffix.
            if (outcome.refused) result.Refusal = outcome.message;
            break;
        }

        // Memory mode returns both a text with valid UTF-8 and the raw bytes, whatever the status.
        if (outcome.body) {
            result.BodyText = base::ToValidUtf8(*outcome.body);
            result.BodyBytes.emplace(outcome.body->begin(), outcome.body->end());
        }
        int status = outcome.status.value_or(0);
        if (status >= 200 && status <= 299) {
            if (fileMode) {
                // rename replaces the target in one step, so it is never missing.
                fs::rename(tempPath, target, ec);
                if (ec) {
                    result.ErrorMessage = "Failed to move temp file to final: " + ec.message() +
                                          " ('" + target + "')";
                    break;
                }
                result.OutputPath = target;
            }
            succeeded = true;
            break;
        }
        // Example: with three attempts, a 503 on attempts 1 and 2 retries and a 503 on attempt 3
        // ends the run; a 404 ends it at once.
        if (status >= 500 && status <= 599 && !last) continue;
        break;
    }
    // With one or more attempts, every way out of the loop is a break, so attempt holds the number
    // of the last attempt made.
    result.AttemptCount = std::min(attempt, std::max(attempts, 1));

    if (!succeeded) {
        // A failed run leaves no temporary file behind.
        if (fileMode) fs::remove(tempPath, ec);
        // A failed status with no other message becomes "HTTP status <code> (<name>)".
        if (!result.ErrorMessage && result.StatusCode) {
            result.ErrorMessage = "HTTP status " + base::FormatInteger(*result.StatusCode) + " (" +
                                  HttpStatusName(*result.StatusCode) + ")";
        }
    }
    return WgetResult(std::move(result));
}

void WgetClient::SetCookie(const std::optional<std::string>& url, std::string_view name,
                           std::string_view value) {
    // With no jar or a blank url nothing happens; an unparsable url is ignored the same way.
    if (!cookies_ || base::IsBlank(url)) return;
    std::string host;
    try {
        host = RequestUri::Parse(base::Trim(*url)).Host();
    } catch (const std::invalid_argument&) {
        return;
    }
    // Brackets are stripped as in CookieHost, so both ways of adding cookies key IPv6 hosts alike.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) return;
    cookies_->Add(host, name, value);
}

void WgetClient::ClearCookies() {
    // Without cookies enabled there is no jar to replace.
    if (!cookies_) return;
    // Later requests take the new jar; holders of the old one keep a valid object.
    cookies_ = std::make_shared<CookieJar>();
}

void WgetClient::Dispose() noexcept {
    // Releases the multi handle and its connections, after which Run throws logic_error. A second
    // call resets an empty pointer and does nothing.
    impl_.reset();
}

}  // namespace qv::platform
