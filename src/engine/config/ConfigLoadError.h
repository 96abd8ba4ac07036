#pragma once

#include <stdexcept>
#include <string>

namespace qv::engine {

// A configuration document that lacks what loading one newspaper needs (no
// global section, no entry for the code, a value of the wrong JSON type).
// Deliberately outside the application exception family: it triggers no
// automatic update; the front end reports it and goes on or ends in order.
// A JSON reader's error, when that was the cause, is nested inside.
class ConfigLoadError : public std::runtime_error {
  public:
    explicit ConfigLoadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qv::engine
