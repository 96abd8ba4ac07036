#pragma once

#include "core/ConfigTypes.h"

namespace qv::core {

// The configuration document's `global` section: defaults for all newspapers.
struct GlobalConfig {
    Text autoDownload = std::string("on");
    Text autoOpen = std::string("on");
    Text autoCreateShortcut = std::string("on");
    std::int32_t timeoutSeconds = 30;
    std::int32_t retries = 3;
    std::int32_t waitEvery = 0;
    std::int32_t waitSeconds = 0;
    OptionalHeaderMap requestHeaders;
    Text postData;  // JSON key "post-data"; read, never sent
    bool followRedirects = true;
    std::int32_t maxRedirects = 5;
    bool loadCookies = false;
    bool ignoreCertificateErrors = false;

    friend bool operator==(const GlobalConfig&, const GlobalConfig&) = default;
};

}  // namespace qv::core
