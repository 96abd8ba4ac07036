#include "platform/net/CurlGlobal.h"

#include <curl/curl.h>

#include <stdexcept>

namespace qv::platform {

void CurlGlobal::EnsureInitialized() {
    // Never cleaned up: other threads may still hold handles at exit.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
}

}  // namespace qv::platform
