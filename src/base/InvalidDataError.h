#pragma once

#include <stdexcept>
#include <string>

namespace qv::base {

// Input bytes that do not have the form an operation expects (a truncated or
// altered file, data that does not authenticate).
class InvalidDataError : public std::runtime_error {
  public:
    explicit InvalidDataError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qv::base
