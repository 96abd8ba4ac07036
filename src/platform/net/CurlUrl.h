#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace qv::platform {

// Sole owner of a libcurl URL handle.
class CurlUrl {
  public:
    CurlUrl();  // throws std::runtime_error when libcurl cannot make one
    ~CurlUrl();
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    // Sets the whole address; a relative reference resolves against the
    // address already held.
    CURLUcode SetUrl(const std::string& text, unsigned int flags) noexcept;
    std::optional<std::string> Get(CURLUPart part, unsigned int flags = 0) const;

  private:
    CURLU* handle_;
};

}  // namespace qv::platform
