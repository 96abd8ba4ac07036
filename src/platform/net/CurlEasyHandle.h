#pragma once

#include <curl/curl.h>

namespace qv::platform {

// Sole owner of a libcurl easy handle.
class CurlEasyHandle {
  public:
    CurlEasyHandle();  // throws std::runtime_error when libcurl cannot make one
    ~CurlEasyHandle();
    CurlEasyHandle(const CurlEasyHandle&) = delete;
    CurlEasyHandle& operator=(const CurlEasyHandle&) = delete;

    CURL* get() const noexcept { return handle_; }

  private:
    CURL* handle_;
};

}  // namespace qv::platform
