#include "platform/parsing/UriResolver.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/Text.h"
#include "platform/parsing/UriArena.h"

namespace qv::platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool IsAlpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
constexpr bool IsHex(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) noexcept {
    if (IsDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

constexpr bool IsUnreserved(char c) noexcept {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters that may stand as they are (brackets and "#" are handled apart).
constexpr bool IsAllowed(char c) noexcept {
    if (IsUnreserved(c)) return true;
    switch (c) {
        case ':':
        case '/':
        case '?':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// IsAllowed by byte value: EncodeForUri asks once a character.
constexpr std::array<bool, 256> kAllowed = [] {
    std::array<bool, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = IsAllowed(static_cast<char>(c));
    return table;
}();

bool IsAllowedByte(char c) noexcept {
    return kAllowed[static_cast<unsigned char>(c)];
}

// Where the authority starting at start ends: at the first "/", "?" or "#".
std::size_t AuthorityEnd(std::string_view text, std::size_t start) noexcept {
    std::size_t end = start;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
    return end;
}

void AppendEscaped(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

// Length of "scheme:" at the start of the text, or 0.
std::size_t SchemeLength(std::string_view text) noexcept {
    if (text.empty() || !IsAlpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i + 1;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// The port a scheme uses when none is given; 0 when it has none.
int DefaultPort(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return 0;
}

// Schemes whose addresses are meaningless without a host.
bool NeedsHost(std::string_view scheme) noexcept {
    return DefaultPort(scheme) != 0;
}

// uriparser writes IPv6 addresses with all eight groups in full; RFC 5952's
// short form is what people read and write: no leading zeros, the longest
// run of zero groups as "::".
std::string CompressIpv6(std::string_view host) {
    if (host.size() != 41 || host.front() != '[' || host.back() != ']') return std::string(host);
    std::array<std::string_view, 8> groups;
    for (std::size_t g = 0; g < 8; ++g) {
        groups[g] = host.substr(1 + g * 5, 4);
        if (g < 7 && host[5 + g * 5] != ':') return std::string(host);
        for (std::size_t k = 0; k < 4; ++k) {
            if (!IsHex(groups[g][k])) return std::string(host);
        }
        while (groups[g].size() > 1 && groups[g].front() == '0') groups[g].remove_prefix(1);
    }
    std::size_t bestStart = 8;
    std::size_t bestLength = 1;
    for (std::size_t g = 0; g < 8;) {
        if (groups[g] != "0") {
            ++g;
            continue;
        }
        std::size_t end = g;
        while (end < 8 && groups[end] == "0") ++end;
        if (end - g > bestLength) {
            bestStart = g;
            bestLength = end - g;
        }
        g = end;
    }
    std::string out = "[";
    for (std::size_t g = 0; g < 8; ++g) {
        if (g == bestStart) {
            out += "::";
            g += bestLength - 1;
            continue;
        }
        if (g > 0 && g != bestStart + bestLength) out += ':';
        out += groups[g];
    }
    out += ']';
    return out;
}

// A host in lower case with its percent-encodings normalised.
std::string NormalizeHost(std::string_view host) {
    std::string out;
    out.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '%' && i + 2 < host.size() && IsHex(host[i + 1]) && IsHex(host[i + 2])) {
            const char decoded =
                static_cast<char>(HexValue(host[i + 1]) * 16 + HexValue(host[i + 2]));
            if (IsUnreserved(decoded)) {
                out.push_back(base::AsciiToLower(decoded));
            } else {
                AppendEscaped(out, static_cast<unsigned char>(decoded));
            }
            i += 2;
        } else {
            out.push_back(base::AsciiToLower(c));
        }
    }
    return out;
}

// Rewrites the authority of an absolute address written by uriparser:
// host case, default and empty ports, and "/" for an empty path.
std::optional<std::string> CanonicalAuthority(std::string uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view scheme(uri.data(), colon);
    if (uri.compare(colon + 1, 2, "//") != 0) {
        if (NeedsHost(scheme)) return std::nullopt;
        return uri;
    }
    const std::size_t start = colon + 3;
    const std::size_t end = AuthorityEnd(uri, start);
    const std::string_view authority(uri.data() + start, end - start);
    const std::size_t at = authority.rfind('@');
    const std::string_view userInfo =
        at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
    const std::string_view hostPort =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view host = hostPort;
    std::string_view port;
    bool hasPort = false;
    const std::size_t close = hostPort.rfind(']');
    const std::size_t portColon = hostPort.rfind(':');
    if (portColon != std::string_view::npos &&
        (close == std::string_view::npos || portColon > close)) {
        host = hostPort.substr(0, portColon);
        port = hostPort.substr(portColon + 1);
        hasPort = true;
    }
    if (host.empty() && NeedsHost(scheme)) return std::nullopt;
    std::string canonicalPort;
    if (hasPort && !port.empty()) {
        std::size_t zeros = 0;
        while (zeros + 1 < port.size() && port[zeros] == '0') ++zeros;
        canonicalPort.assign(port.substr(zeros));
        const auto number = base::ParseInteger(canonicalPort);
        if (number && *number == DefaultPort(scheme)) canonicalPort.clear();
    }
    const std::string canonicalHost = CompressIpv6(NormalizeHost(host));
    // Most addresses are canonical already: keep the text as it is.
    if (!hasPort && canonicalHost == host && end < uri.size() && uri[end] == '/') return uri;
    std::string out(uri, 0, start);
    out += userInfo;
    out += canonicalHost;
    if (!canonicalPort.empty()) {
        out += ':';
        out += canonicalPort;
    }
    if (end == uri.size() || uri[end] != '/') out += '/';
    out.append(uri, end, std::string::npos);
    return out;
}

// One uriparser address, freed on every path.
struct ParsedUri {
    UriUriA uri{};
    bool owned = false;
    // The arena its members come from, which frees them all at once;
    // nullptr for the system's allocator.
    UriMemoryManager* memory = nullptr;

    explicit ParsedUri(UriMemoryManager* arena = nullptr) noexcept : memory(arena) {}
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
    ~ParsedUri() {
        if (owned && memory == nullptr) uriFreeUriMembersA(&uri);
    }

    // The components point into text, which must outlive them.
    bool Parse(std::string_view text) {
        const char* errorPos = nullptr;
        owned = uriParseSingleUriExMmA(&uri, text.data(), text.data() + text.size(), &errorPos,
                                       memory) == URI_SUCCESS;
        return owned;
    }
};

std::optional<std::string> ToText(const UriUriA& uri) {
    int required = 0;
    if (uriToStringCharsRequiredA(&uri, &required) != URI_SUCCESS) return std::nullopt;
    std::string text(static_cast<std::size_t>(required) + 1, '\0');
    if (uriToStringA(text.data(), &uri, required + 1, nullptr) != URI_SUCCESS) return std::nullopt;
    text.resize(static_cast<std::size_t>(required));
    return text;
}

// Host normalisation is ours (see CanonicalAuthority): uriparser's writes
// IPv6 addresses in full and lower-cases percent-encodings.
constexpr unsigned int kNormalizeMask = URI_NORMALIZE_SCHEME | URI_NORMALIZE_USER_INFO |
                                        URI_NORMALIZE_PATH | URI_NORMALIZE_QUERY |
                                        URI_NORMALIZE_FRAGMENT;

}  // namespace

struct UriResolver::State {
    std::string text;  // the base's components point into it
    ParsedUri base;
};

std::optional<UriResolver> UriResolver::TryCreate(std::string_view baseUrl) {
    auto state = std::make_unique<State>();
    state->text = EncodeForUri(base::Trim(baseUrl));
    // A base's fragment plays no part in resolution.
    if (const std::size_t hash = state->text.find('#'); hash != std::string::npos) {
        state->text.resize(hash);
    }
    if (!state->base.Parse(state->text) || state->base.uri.scheme.first == nullptr) {
        return std::nullopt;
    }
    return UriResolver(std::move(state));
}

UriResolver::UriResolver(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
UriResolver::UriResolver(UriResolver&&) noexcept = default;
UriResolver& UriResolver::operator=(UriResolver&&) noexcept = default;
UriResolver::~UriResolver() = default;

std::optional<std::string> UriResolver::Resolve(std::string_view reference) const {
    if (reference.size() > kMaxReferenceBytes) return std::nullopt;
    // Most references need no escapes, and then no copy either.
    std::string encoded;
    std::string_view written = reference;
    if (!std::all_of(reference.begin(), reference.end(), IsAllowedByte)) {
        encoded = EncodeForUri(reference);
        written = encoded;
    }
    UriArena arena;  // outlives the addresses whose members it holds
    ParsedUri relative(arena.Manager());
    if (!relative.Parse(written)) return std::nullopt;
    ParsedUri resolved(arena.Manager());
    resolved.owned = uriAddBaseUriExMmA(&resolved.uri, &relative.uri, &state_->base.uri,
                                        URI_RESOLVE_STRICTLY, arena.Manager()) == URI_SUCCESS;
    if (!resolved.owned) return std::nullopt;
    if (uriNormalizeSyntaxExMmA(&resolved.uri, kNormalizeMask, arena.Manager()) != URI_SUCCESS) {
        return std::nullopt;
    }
    auto text = ToText(resolved.uri);
    if (!text) return std::nullopt;
    return CanonicalAuthority(std::move(*text));
}

std::string UriResolver::EncodeForUri(std::string_view text) {
    // Brackets may stand only around an IP literal in the authority.
    std::size_t authorityStart = std::string_view::npos;
    std::size_t authorityEnd = std::string_view::npos;
    const std::size_t scheme = SchemeLength(text);
    if (text.substr(scheme, 2) == "//") {
        authorityStart = scheme + 2;
        authorityEnd = AuthorityEnd(text, authorityStart);
    }
    // Most addresses need no escapes: copy the plain run in one go.
    std::size_t plain = 0;
    while (plain < text.size() && IsAllowedByte(text[plain])) ++plain;
    std::string out;
    out.reserve(text.size());
    out.append(text, 0, plain);
    bool inFragment = false;
    for (std::size_t i = plain; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
                out.push_back(c);
            } else {
                AppendEscaped(out, '%');
            }
        } else if (c == '#') {
            if (inFragment) {
                AppendEscaped(out, '#');
            } else {
                inFragment = true;
                out.push_back(c);
            }
        } else if (c == '[' || c == ']') {
            if (i >= authorityStart && i < authorityEnd) {
                out.push_back(c);
            } else {
                AppendEscaped(out, static_cast<unsigned char>(c));
            }
        } else if (IsAllowedByte(c)) {
            out.push_back(c);
        } else {
            AppendEscaped(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

}  // namespace qv::platform
