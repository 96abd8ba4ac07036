/*
 * Wraps a libcurl URL handle: sets whole addresses on it and reads parts back as owned strings.
 */
#include "platform/net/CurlUrl.h"

#include <stdexcept>

namespace qv::platform {

CurlUrl::CurlUrl() : handle_(curl_url()) {
    if (handle_ == nullptr) throw std::runtime_error("libcurl could not create a URL handle.");
}

CurlUrl::~CurlUrl() {
    curl_url_cleanup(handle_);
}

CURLUcode CurlUrl::SetUrl(const std::string& text, unsigned int flags) noexcept {
    return curl_url_set(handle_, CURLUPART_URL, text.c_str(), flags);
}

std::optional<std::string> CurlUrl::Get(CURLUPart part, unsigned int flags) const {
    char* value = nullptr;
    if (curl_url_get(handle_, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    // libcurl allocated value, so it is copied into a std::string and then released with
    // curl_free.
    std::string copy(value);
    curl_free(value);
    return copy;
}

}  // namespace qv::platform
