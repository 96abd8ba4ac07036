#pragma once

#include <stdexcept>

namespace qv::base {

// Raised when a caller's cancellation request (a std::stop_token) ends an
// operation; it is not a failure of the operation itself.
class OperationCanceledError : public std::runtime_error {
  public:
    OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
};

}  // namespace qv::base
