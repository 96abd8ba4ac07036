#pragma once

#include <stdexcept>
#include <string>

namespace qv::base {

// An invalid argument; names the parameter so callers and tests can tell which.
class ArgumentError : public std::invalid_argument {
  public:
    ArgumentError(std::string paramName, const std::string& message)
        : std::invalid_argument(message), paramName_(std::move(paramName)) {}

    // The conventional "<name> is required." error of a missing or blank argument.
    static ArgumentError Required(const std::string& paramName) {
        return ArgumentError(paramName, paramName + " is required.");
    }

    const std::string& ParamName() const noexcept { return paramName_; }

  private:
    std::string paramName_;
};

}  // namespace qv::base
