#pragma once

#include <curl/curl.h>

#include <string>

namespace qv::platform {

// Sole owner of a libcurl string list (request header lines).
class CurlSlist {
  public:
    CurlSlist() = default;
    ~CurlSlist();
    CurlSlist(const CurlSlist&) = delete;
    CurlSlist& operator=(const CurlSlist&) = delete;

    void Append(const std::string& line);  // throws std::bad_alloc
    curl_slist* get() const noexcept { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

}  // namespace qv::platform
