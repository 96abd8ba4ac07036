/*
 * Frees the owned string list and grows it one line at a time.
 */
#include "platform/net/CurlSlist.h"

#include <new>

namespace qv::platform {

CurlSlist::~CurlSlist() {
    curl_slist_free_all(list_);
}

void CurlSlist::Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    // Assigned only after success, so a failed append leaves the old list owned.
    list_ = grown;
}

}  // namespace qv::platform
