#pragma once

#include <string>

#include "base/JsonReadError.h"

namespace qv::base {

// A JSON read refused for passing one of the reader's bounds (nesting, size)
// rather than for malformed text; the message says which bound.
class JsonLimitError : public JsonReadError {
  public:
    explicit JsonLimitError(const std::string& message) : JsonReadError(message) {}
};

}  // namespace qv::base
