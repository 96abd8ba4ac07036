/*
 * Maps an HTTP status code to a fixed name for failure texts by a binary search over a table
 * sorted by code. A code missing from the table comes back as its decimal text.
 */
#include "platform/net/HttpStatusName.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/Text.h"

namespace qv::platform {
namespace {

// One table entry; the names are string literals, so the views stay valid for the whole program.
struct Named {
    int code;
    std::string_view name;
};

// Sorted by code.
constexpr Named kNames[] = {
    {100, "Continue"},
    {101, "SwitchingProtocols"},
    {102, "Processing"},
    {103, "EarlyHints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "NonAuthoritativeInformation"},
    {204, "NoContent"},
    {205, "ResetContent"},
    {206, "PartialContent"},
    {207, "MultiStatus"},
    {208, "AlreadyReported"},
    {226, "IMUsed"},
    {300, "MultipleChoices"},
    {301, "Moved"},
    {302, "Found"},
    {303, "SeeOther"},
    {304, "NotModified"},
    {305, "UseProxy"},
    {306, "Unused"},
    {307, "RedirectKeepVerb"},
    {308, "PermanentRedirect"},
    {400, "BadRequest"},
    {401, "Unauthorized"},
    {402, "PaymentRequired"},
    {403, "Forbidden"},
    {404, "NotFound"},
    {405, "MethodNotAllowed"},
    {406, "NotAcceptable"},
    {407, "ProxyAuthenticationRequired"},
    {408, "RequestTimeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "LengthRequired"},
    {412, "PreconditionFailed"},
    {413, "RequestEntityTooLarge"},
    {414, "RequestUriTooLong"},
    {415, "UnsupportedMediaType"},
    {416, "RequestedRangeNotSatisfiable"},
    {417, "ExpectationFailed"},
    {421, "MisdirectedRequest"},
    {422, "UnprocessableEntity"},
    {423, "Locked"},
    {424, "FailedDependency"},
    {426, "UpgradeRequired"},
    {428, "PreconditionRequired"},
    {429, "TooManyRequests"},
    {431, "RequestHeaderFieldsTooLarge"},
    {451, "UnavailableForLegalReasons"},
    {500, "InternalServerError"},
    {501, "NotImplemented"},
    {502, "BadGateway"},
    {503, "ServiceUnavailable"},
    {504, "GatewayTimeout"},
    {505, "HttpVersionNotSupported"},
    {506, "VariantAlsoNegotiates"},
    {507, "InsufficientStorage"},
    {508, "LoopDetected"},
    {510, "NotExtended"},
    {511, "NetworkAuthenticationRequired"},
};

}  // namespace

std::string HttpStatusName(int code) {
    // lower_bound relies on kNames being in ascending code order; an entry put out of order can
    // make a listed code miss and fall back to its number. The comparator sets an entry against
    // the bare int, so no Named is built for the search.
    auto it = std::lower_bound(std::begin(kNames), std::end(kNames), code,
                               [](const Named& n, int c) { return n.code < c; });
    // lower_bound returns the first entry not below code, so both checks are needed: 418 lands on
    // the 421 entry and 600 lands on the end, and neither matches.
    if (it != std::end(kNames) && it->code == code) return std::string(it->name);
    // Zero, negative codes and unlisted ones such as 418 all take this path.
    return base::FormatInteger(code);
}

}  // namespace qv::platform
