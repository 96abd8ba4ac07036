#pragma once

#include <stdexcept>
#include <string>

namespace qv::base {

// The one kind of error of every failed JSON read: malformed text or a value
// of the wrong form for the record being read.
class JsonReadError : public std::runtime_error {
  public:
    explicit JsonReadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qv::base
