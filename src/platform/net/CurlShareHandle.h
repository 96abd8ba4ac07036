#pragma once

#include <curl/curl.h>

namespace qv::platform {

// Sole owner of a libcurl share handle. Every easy handle that uses it must
// be gone before it is.
class CurlShareHandle {
  public:
    CurlShareHandle();  // throws std::runtime_error when libcurl cannot make one
    ~CurlShareHandle();
    CurlShareHandle(const CurlShareHandle&) = delete;
    CurlShareHandle& operator=(const CurlShareHandle&) = delete;

    CURLSH* get() const noexcept { return handle_; }

  private:
    CURLSH* handle_;
};

}  // namespace qv::platform
