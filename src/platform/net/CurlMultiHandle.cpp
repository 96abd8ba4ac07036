/*
 * Creates and frees the owned multi handle after libcurl's global set-up, and ties an easy
 * handle's place in it to an Attachment's lifetime.
 */
#include "platform/net/CurlMultiHandle.h"

#include <stdexcept>
#include <string>

#include "platform/net/CurlGlobal.h"

namespace qv::platform {

CurlMultiHandle::CurlMultiHandle() {
    CurlGlobal::EnsureInitialized();
    handle_ = curl_multi_init();
    if (handle_ == nullptr) throw std::runtime_error("libcurl could not create a multi handle.");
}

CurlMultiHandle::~CurlMultiHandle() {
    curl_multi_cleanup(handle_);
}

CurlMultiHandle::Attachment::Attachment(const CurlMultiHandle& multi, CURL* easy)
    : multi_(multi.get()), easy_(easy) {
    // When this throws, the constructor never finishes, so the destructor's removal never runs for
    // a handle that was not added.
    CURLMcode rc = curl_multi_add_handle(multi_, easy_);
    if (rc != CURLM_OK) throw std::runtime_error(curl_multi_strerror(rc));
}

CurlMultiHandle::Attachment::~Attachment() {
    curl_multi_remove_handle(multi_, easy_);
}

}  // namespace qv::platform
