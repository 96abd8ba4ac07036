#include "platform/net/CookieJar.h"

#include <curl/curl.h>

#include <charconv>
#include <optional>
#include <stdexcept>

#include "base/ArgumentError.h"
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

// Splits one line of libcurl's Netscape-format cookie list.
std::optional<CookieJar::Cookie> ParseLine(std::string_view line) {
    std::string_view fields[7];
    for (int i = 0; i < 6; ++i) {
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[6] = line;
    CookieJar::Cookie cookie;
    std::string_view domain = fields[0];
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (domain.substr(0, kHttpOnly.size()) == kHttpOnly) domain.remove_prefix(kHttpOnly.size());
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    cookie.Domain = domain;
    cookie.IncludeSubdomains = fields[1] == "TRUE";
    cookie.Path = fields[2];
    cookie.Secure = fields[3] == "TRUE";
    std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), cookie.Expires);
    cookie.Name = fields[5];
    cookie.Value = fields[6];
    return cookie;
}

}  // namespace

struct CookieJar::Impl {
    // The easy handle only reaches the shared store; it never transfers.
    CurlShareHandle share;
    CurlEasyHandle easy;

    Impl() {
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
        curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    }
    ~Impl() {
        // Detach before the share goes, or libcurl refuses to free it.
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, nullptr);
    }
};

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
    if (host.empty()) throw base::ArgumentError("host", "The cookie host is empty.");
    // Netscape format: domain, subdomains, path, secure, expiry, name, value.
    std::string line = std::string(host) + "\tFALSE\t/\tFALSE\t0\t" + std::string(name) + "\t" +
                       std::string(value);
    CURLcode rc = curl_easy_setopt(impl_->easy.get(), CURLOPT_COOKIELIST, line.c_str());
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
}

std::vector<CookieJar::Cookie> CookieJar::List() const {
    curl_slist* list = nullptr;
    std::vector<Cookie> cookies;
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return cookies;
    }
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        if (auto cookie = ParseLine(item->data)) cookies.push_back(std::move(*cookie));
    }
    curl_slist_free_all(list);
    return cookies;
}

}  // namespace qv::platform
