/*
 * Creates a libcurl easy handle after libcurl's one-time global set-up, throws when libcurl
 * returns none, and frees it on destruction.
 */
#include "platform/net/CurlEasyHandle.h"

#include <stdexcept>

#include "platform/net/CurlGlobal.h"

namespace qv::platform {

CurlEasyHandle::CurlEasyHandle() {
    CurlGlobal::EnsureInitialized();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) throw std::runtime_error("libcurl could not create an easy handle.");
}

CurlEasyHandle::~CurlEasyHandle() {
    curl_easy_cleanup(handle_);
}

}  // namespace qv::platform
