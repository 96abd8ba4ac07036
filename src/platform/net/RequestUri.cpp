/*
 * Turns address text into a RequestUri. Escape percent-encodes the bytes that may not stand in an
 * address, leaving the authority as written. libcurl's URL parser then checks and normalizes the
 * result, and Parse keeps the normalized text, the scheme and host in lower case, and a port that
 * falls back to the scheme's default. Resolve sets the stored text and then a reference on one
 * handle and parses the outcome again, so every RequestUri comes out of Parse. SameOrigin compares
 * the three stored parts.
 */
#include "platform/net/RequestUri.h"

#include <stdexcept>

#include "base/Text.h"
#include "platform/net/CurlUrl.h"

namespace qv::platform {
namespace {

bool IsAsciiAlpha(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) noexcept {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Length of a leading "scheme:" (without the colon), or 0.
std::size_t SchemeLength(std::string_view text) noexcept {
    if (text.empty() || !IsAsciiAlpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

bool MustEscape(unsigned char c) noexcept {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

std::string LowerAscii(std::string text) {
    for (char& c : text) c = base::AsciiToLower(c);
    return text;
}

}  // namespace

std::string RequestUri::Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The authority (after "scheme://" or a leading "//") stays as written.
    std::size_t authorityEnd = 0;
    std::size_t scheme = SchemeLength(text);
    std::size_t slashes = scheme > 0 ? scheme + 1 : 0;
    if (text.substr(slashes, 2) == "//") {
        authorityEnd = text.find_first_of("/?#", slashes + 2);
        if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    }
    std::string out(text.substr(0, authorityEnd));
    for (std::size_t i = authorityEnd; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool escapeIt = MustEscape(c);
        if (c == '%') {
            // A '%' stays only when two hex digits follow it, so "%2F" is kept, while a lone "%"
            // or "%G1" has its '%' written as "%25".
            escapeIt = !(i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]));
        }
        if (escapeIt) {
            out.push_back('%');
            // The byte becomes '%' and two upper-case hex digits: a space (0x20) gives "%20", and
            // 0xC3 gives "%C3".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

RequestUri RequestUri::Parse(std::string_view text) {
    // Checked on the raw text, so a relative reference is refused here with its own message before
    // libcurl sees it.
    if (SchemeLength(text) == 0) {
        throw std::invalid_argument(
            "An invalid request URI was provided. The request URI must be an absolute URI.");
    }
    CurlUrl url;
    CURLUcode rc = url.SetUrl(Escape(text), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        throw std::invalid_argument(std::string("Invalid URI: ") + curl_url_strerror(rc) + ".");
    }
    RequestUri uri;
    uri.text_ = url.Get(CURLUPART_URL).value_or(std::string());
    uri.scheme_ = LowerAscii(url.Get(CURLUPART_SCHEME).value_or(std::string()));
    uri.host_ = LowerAscii(url.Get(CURLUPART_HOST).value_or(std::string()));
    uri.port_ = url.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(std::string());
    return uri;
}

RequestUri RequestUri::Resolve(std::string_view reference) const {
    CurlUrl url;
    if (url.SetUrl(text_, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        throw std::invalid_argument("Invalid base URI.");
    }
    // On a handle that already holds the base, a relative reference resolves against it and an
    // absolute one replaces it.
    CURLUcode rc = url.SetUrl(Escape(reference), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        throw std::invalid_argument(std::string("Invalid URI: ") + curl_url_strerror(rc) + ".");
    }
    auto resolved = url.Get(CURLUPART_URL);
    if (!resolved) throw std::invalid_argument("Invalid URI.");
    // Parsing again refills scheme, host and port and refuses a result without a scheme.
    return Parse(*resolved);
}

bool RequestUri::SameOrigin(const RequestUri& other) const noexcept {
    // The port strings already hold the defaults filled in by Parse, so an explicit default port
    // and a missing one compare equal.
    return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

}  // namespace qv::platform
