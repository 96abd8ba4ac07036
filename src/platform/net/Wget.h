/*
 * Declares one static entry point whose defaults describe a plain GET: one attempt, a 30-second
 * limit, up to 10 redirects followed, no cookies, and the body kept in memory unless an output
 * path is given.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "base/HeaderMap.h"
#include "platform/net/WgetResult.h"

namespace qv::platform {

// One-shot fetch: builds a WgetClient, runs one fetch and releases it.
class Wget {
  public:
    // Each argument goes unchanged to WgetClient, so a nonpositive timeout or redirect count falls
    // back to that client's defaults.
    static WgetResult Run(const std::optional<std::string>& url,
                          const std::optional<base::HeaderMap>& headers = std::nullopt,
                          const std::optional<std::string>& postData = std::nullopt,
                          std::int32_t retries = 1,
                          const std::optional<std::string>& outputPath = std::nullopt,
                          std::int32_t timeoutSeconds = 30, bool skipIfExists = false,
                          bool followRedirects = true, std::int32_t maxRedirects = 10,
                          bool enableCookies = false, bool ignoreCertificateErrors = false,
                          std::stop_token ct = {});
};

}  // namespace qv::platform
