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
#include "platform/net/CookieIndex.h"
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
    // The store's cookies as the Set-Cookie lines tell them, to choose the
    // cookies that go without reading the store; read again after every
    // kMaxCookies lines, so that a line read otherwise than libcurl reads it
    // costs no more than that.
    CookieIndex index;
    std::size_t linesSinceLook = 0;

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

    // The same cookie, expired: it replaces the one held, and the store
    // drops it before its next use.
    void Expire(const CookieIndex::Key& key) {
        Set(key.Domain + (key.IncludeSubdomains ? "\tTRUE\t" : "\tFALSE\t") + key.Path +
            "\tTRUE\t1\t" + key.Name + "\tx");
    }

    void EvictOverBounds() {
        for (const auto& key : index.TakeOverBounds(kMaxCookies, kMaxCookiesPerDomain)) {
            Expire(key);
        }
    }

    void Look();
};

namespace {

// The cookies of one domain in the store's order, which is the order they
// were first set; the first `evicted` of them go.
struct DomainCookies {
    std::vector<std::size_t> lines;
    std::size_t evicted = 0;
    std::size_t Left() const noexcept { return lines.size() - evicted; }
};

// A cookie path as libcurl keeps it: without quotes, "/" unless it starts
// with one, and without a final "/" after the first.
std::string SanitizedPath(std::string_view path) {
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        path = path.substr(1, path.size() - 2);
    }
    if (path.empty() || path.front() != '/') return "/";
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// The key of the cookie a Set-Cookie value from host sets, for a request to
// requestPath; nothing for a cookie libcurl does not keep. deletes: the
// cookie is set to expire at once (Max-Age of 0 or less).
std::optional<CookieIndex::Key> KeyOfSetCookie(std::string_view host, std::string_view requestPath,
                                               std::string_view value, bool& deletes) {
    deletes = false;
    auto semicolon = value.find(';');
    std::string_view pair = value.substr(0, semicolon);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = TrimHttpBlanks(pair.substr(0, equals));
    std::string_view content = TrimHttpBlanks(pair.substr(equals + 1));
    // libcurl's own limits, which kMaxCookieBytes states.
    if (name.empty() || name.size() >= CookieJar::kMaxCookieBytes - 1 ||
        content.size() >= CookieJar::kMaxCookieBytes - 1 ||
        name.size() + content.size() > CookieJar::kMaxCookieBytes) {
        return std::nullopt;
    }
    CookieIndex::Key key{std::string(host), false, "", std::string(name)};
    auto slash = requestPath.rfind('/');
    std::string_view path =
        slash == std::string_view::npos ? "/" : requestPath.substr(0, slash + 1);
    while (semicolon != std::string_view::npos) {
        value.remove_prefix(semicolon + 1);
        semicolon = value.find(';');
        std::string_view attribute = TrimHttpBlanks(value.substr(0, semicolon));
        auto is = attribute.find('=');
        if (is == std::string_view::npos) continue;
        std::string_view what = TrimHttpBlanks(attribute.substr(0, is));
        std::string_view given = TrimHttpBlanks(attribute.substr(is + 1));
        if (base::AsciiEqualsIgnoreCase(what, "domain")) {
            if (!given.empty() && given.front() == '.') given.remove_prefix(1);
            if (given.empty()) continue;
            const std::string lowerHost = base::ToLowerInvariant(host);
            const std::string lowerGiven = base::ToLowerInvariant(given);
            // A domain the host is not in: libcurl drops the cookie.
            if (lowerHost != lowerGiven &&
                !(lowerHost.size() > lowerGiven.size() && lowerHost.ends_with("." + lowerGiven))) {
                return std::nullopt;
            }
            key.Domain = given;
            key.IncludeSubdomains = true;
        } else if (base::AsciiEqualsIgnoreCase(what, "path")) {
            path = given;
        } else if (base::AsciiEqualsIgnoreCase(what, "max-age")) {
            auto seconds = base::ParseInteger(given);
            deletes = seconds && *seconds <= 0;
        }
    }
    key.Path = SanitizedPath(path);
    return key;
}

}  // namespace

void CookieJar::Impl::Look() {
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
    if (rebuild) {
        // A tab in a value hides which cookie a line names: the store is
        // made again from the cookies kept that read back whole.
        Set("ALL");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!evict[i] && whole[i]) Set(std::string(lines[i]));
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!evict[i]) continue;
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

    index.Clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (evict[i] || (rebuild && !whole[i])) continue;
        std::string_view fields[kFields];
        SplitLine(lines[i], fields);
        index.Add({std::string(DomainOf(fields[0])), fields[1] == "TRUE", SanitizedPath(fields[2]),
                   std::string(fields[5])});
    }
    index.TakeOverBounds(kMaxCookies, kMaxCookiesPerDomain);  // nothing: the store is within them
    linesSinceLook = 0;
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
    impl_->index.Add({std::string(host), false, "/", std::string(name)});
    impl_->EvictOverBounds();
}

void CookieJar::AfterResponse(std::string_view host, std::string_view requestPath,
                              const std::vector<std::string>& setCookies) {
    if (setCookies.empty()) return;
    for (const auto& value : setCookies) {
        bool deletes = false;
        auto key = KeyOfSetCookie(host, requestPath, value, deletes);
        if (!key) continue;
        if (deletes) {
            impl_->index.Remove(*key);
        } else {
            impl_->index.Add(std::move(*key));
        }
    }
    impl_->linesSinceLook += setCookies.size();
    if (impl_->linesSinceLook >= kMaxCookies) {
        impl_->Look();
    } else {
        impl_->EvictOverBounds();
    }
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
