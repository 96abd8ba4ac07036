#include "platform/net/CookieJar.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/ArgumentError.h"
#include "base/Text.h"
#include "platform/net/CurlEasyHandle.h"
#include "platform/net/CurlShareHandle.h"
#include "platform/net/HttpToken.h"

namespace qv::platform {
namespace {

// RFC 6265 cookie-octet (cookie values, optionally in double quotes).
bool IsCookieOctet(unsigned char c) noexcept {
    return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
           (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
}

bool IsValidName(std::string_view name) noexcept {
    if (name.empty() || name.front() == '$') return false;
    for (char c : name) {
        if (!IsHttpTokenChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsValidValue(std::string_view value) noexcept {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    for (char c : value) {
        if (!IsCookieOctet(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

constexpr std::size_t kFields = 7;

// The seven fields of one line of libcurl's Netscape-format cookie list; the
// last takes the rest of the line, tabs included.
bool SplitLine(std::string_view line, std::string_view (&fields)[kFields]) {
    for (std::size_t i = 0; i + 1 < kFields; ++i) {
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[kFields - 1] = line;
    return true;
}

long long ExpiresOf(std::string_view field) {
    long long expires = 0;
    std::from_chars(field.data(), field.data() + field.size(), expires);
    return expires;
}

bool IsExpired(long long expires, long long now) {
    return expires != 0 && expires < now;
}

std::string_view DomainOf(std::string_view field) {
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (field.substr(0, kHttpOnly.size()) == kHttpOnly) field.remove_prefix(kHttpOnly.size());
    if (!field.empty() && field.front() == '.') field.remove_prefix(1);
    return field;
}

// Splits one line of libcurl's Netscape-format cookie list.
std::optional<CookieJar::Cookie> ParseLine(std::string_view line) {
    std::string_view fields[kFields];
    if (!SplitLine(line, fields)) return std::nullopt;
    CookieJar::Cookie cookie;
    cookie.Domain = DomainOf(fields[0]);
    cookie.IncludeSubdomains = fields[1] == "TRUE";
    cookie.Path = fields[2];
    cookie.Secure = fields[3] == "TRUE";
    cookie.Expires = ExpiresOf(fields[4]);
    cookie.Name = fields[5];
    cookie.Value = fields[6];
    return cookie;
}

// libcurl's cookie list, freed with the object.
class CookieList {
  public:
    explicit CookieList(CURL* easy) {
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list_) != CURLE_OK) list_ = nullptr;
    }
    ~CookieList() { curl_slist_free_all(list_); }
    CookieList(const CookieList&) = delete;
    CookieList& operator=(const CookieList&) = delete;
    const curl_slist* get() const noexcept { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

}  // namespace

struct CookieJar::Impl {
    // The easy handle only reaches the shared store; it never transfers.
    CurlShareHandle share;
    CurlEasyHandle easy;
    // At least as many cookies as the store holds, in all and by domain:
    // those counted at the last look, and one more for each Set-Cookie line
    // or Add since.
    std::size_t mayHold = 0;
    std::unordered_map<std::string, std::size_t> mayHoldByDomain;

    Impl() {
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
        curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    }
    ~Impl() {
        // Detach before the share goes, or libcurl refuses to free it.
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, nullptr);
    }

    void Set(const std::string& line) {
        CURLcode rc = curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
        if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
    }

    void Evict();
};

namespace {

// The cookies of one domain in the store's order, which is the order they
// were first set; the first `evicted` of them go.
struct DomainCookies {
    std::vector<std::size_t> lines;
    std::size_t evicted = 0;
    std::size_t Left() const noexcept { return lines.size() - evicted; }
};

}  // namespace

void CookieJar::Impl::Evict() {
    CookieList list(easy.get());
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string_view> lines;
    std::vector<bool> whole;  // splits into the seven fields as libcurl reads them back
    std::unordered_map<std::string, DomainCookies> domains;
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
        std::string_view line(item->data);
        std::string_view fields[kFields];
        if (!SplitLine(line, fields) || IsExpired(ExpiresOf(fields[4]), now)) continue;
        domains[base::ToLowerInvariant(DomainOf(fields[0]))].lines.push_back(lines.size());
        lines.push_back(line);
        whole.push_back(fields[kFields - 1].find('\t') == std::string_view::npos);
    }

    std::size_t kept = lines.size();
    for (auto& [domain, cookies] : domains) {
        if (cookies.lines.size() > kMaxCookiesPerDomain) {
            cookies.evicted = cookies.lines.size() - kMaxCookiesPerDomain;
            kept -= cookies.evicted;
        }
    }
    if (kept > kMaxCookies) {
        std::priority_queue<std::pair<std::size_t, DomainCookies*>> largest;
        for (auto& [domain, cookies] : domains) largest.emplace(cookies.Left(), &cookies);
        while (kept > kMaxCookies) {
            DomainCookies* cookies = largest.top().second;
            largest.pop();
            ++cookies->evicted;
            --kept;
            if (cookies->Left() > 0) largest.emplace(cookies->Left(), cookies);
        }
    }

    std::vector<bool> evict(lines.size(), false);
    bool rebuild = false;
    for (const auto& [domain, cookies] : domains) {
        for (std::size_t i = 0; i < cookies.evicted; ++i) {
            evict[cookies.lines[i]] = true;
            rebuild = rebuild || !whole[cookies.lines[i]];
        }
    }
    mayHold = kept;
    mayHoldByDomain.clear();
    for (const auto& [domain, cookies] : domains) mayHoldByDomain[domain] = cookies.Left();
    if (rebuild) {
        // A tab in a value hides which cookie a line names: the store is
        // made again from the cookies kept that read back whole.
        Set("ALL");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!evict[i] && whole[i]) Set(std::string(lines[i]));
        }
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!evict[i]) continue;
        // The same cookie, expired: it replaces the one held, and the store
        // drops it before its next use.
        std::string_view fields[kFields];
        SplitLine(lines[i], fields);
        std::string line;
        for (std::size_t f = 0; f < kFields; ++f) {
            if (f > 0) line += '\t';
            line += f == 4 ? std::string_view("1") : fields[f];
        }
        Set(line);
    }
}

CookieJar::CookieJar() : impl_(std::make_unique<Impl>()) {}

CookieJar::~CookieJar() = default;

void* CookieJar::ShareHandle() const noexcept {
    return impl_->share.get();
}

void CookieJar::Add(std::string_view host, std::string_view name, std::string_view value) {
    if (!IsValidName(name)) {
        throw base::ArgumentError("name", "The cookie name '" + std::string(name) +
                                              "' is empty or holds characters a cookie name "
                                              "may not contain.");
    }
    if (!IsValidValue(value)) {
        throw base::ArgumentError("value", "The cookie value for '" + std::string(name) +
                                               "' holds characters a cookie value may not "
                                               "contain.");
    }
    if (name.size() + value.size() > kMaxCookieBytes) {
        throw base::ArgumentError(
            "value", "The cookie '" + std::string(name.substr(0, 64)) + "' is larger than " +
                         base::FormatInteger(static_cast<long long>(kMaxCookieBytes)) +
                         " bytes (name and value).");
    }
    if (host.empty()) throw base::ArgumentError("host", "The cookie host is empty.");
    // Netscape format: domain, subdomains, path, secure, expiry, name, value.
    impl_->Set(std::string(host) + "\tFALSE\t/\tFALSE\t0\t" + std::string(name) + "\t" +
               std::string(value));
    AfterResponse({base::ToLowerInvariant(host)});
}

std::string CookieJar::DomainOfSetCookie(std::string_view host, std::string_view value) {
    std::string_view domain = host;
    // Attributes follow the first ';'; the last Domain attribute counts.
    for (auto semicolon = value.find(';'); semicolon != std::string_view::npos;) {
        value.remove_prefix(semicolon + 1);
        semicolon = value.find(';');
        std::string_view attribute = base::Trim(value.substr(0, semicolon));
        constexpr std::string_view kDomain = "domain";
        auto equals = attribute.find('=');
        if (equals == std::string_view::npos) continue;
        if (!base::AsciiEqualsIgnoreCase(base::Trim(attribute.substr(0, equals)), kDomain)) {
            continue;
        }
        std::string_view given = base::Trim(attribute.substr(equals + 1));
        if (!given.empty() && given.front() == '.') given.remove_prefix(1);
        if (!given.empty()) domain = given;
    }
    return base::ToLowerInvariant(domain);
}

void CookieJar::AfterResponse(const std::vector<std::string>& setCookieDomains) {
    if (setCookieDomains.empty()) return;
    bool overBound = false;
    for (const auto& domain : setCookieDomains) {
        overBound = ++impl_->mayHoldByDomain[domain] > kMaxCookiesPerDomain || overBound;
    }
    impl_->mayHold += setCookieDomains.size();
    if (overBound || impl_->mayHold > kMaxCookies) impl_->Evict();
}

std::vector<CookieJar::Cookie> CookieJar::List() const {
    CookieList list(impl_->easy.get());
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<Cookie> cookies;
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
        auto cookie = ParseLine(item->data);
        if (cookie && !IsExpired(cookie->Expires, now)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

}  // namespace qv::platform
