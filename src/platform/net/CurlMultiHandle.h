#pragma once

#include <curl/curl.h>

namespace qv::platform {

// Sole owner of a libcurl multi handle, which holds the connection pool of
// the easy handles added to it.
class CurlMultiHandle {
  public:
    CurlMultiHandle();  // throws std::runtime_error when libcurl cannot make one
    ~CurlMultiHandle();
    CurlMultiHandle(const CurlMultiHandle&) = delete;
    CurlMultiHandle& operator=(const CurlMultiHandle&) = delete;

    CURLM* get() const noexcept { return handle_; }

    // Keeps an easy handle in the multi handle for its own lifetime.
    class Attachment {
      public:
        Attachment(const CurlMultiHandle& multi, CURL* easy);  // throws std::runtime_error
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

      private:
        CURLM* multi_;
        CURL* easy_;
    };

  private:
    CURLM* handle_;
};

}  // namespace qv::platform
