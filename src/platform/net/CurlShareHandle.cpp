/*
 * Creates a libcurl share handle after the one-time global set-up, throws when libcurl returns
 * none, and frees it on destruction.
 */
#include "platform/net/CurlShareHandle.h"

#include <stdexcept>

#include "platform/net/CurlGlobal.h"

namespace qv::platform {

CurlShareHandle::CurlShareHandle() {
    CurlGlobal::EnsureInitialized();
    handle_ = curl_share_init();
    if (handle_ == nullptr) throw std::runtime_error("libcurl could not create a share handle.");
}

CurlShareHandle::~CurlShareHandle() {
    curl_share_cleanup(handle_);
}

}  // namespace qv::platform
