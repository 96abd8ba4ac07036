#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qv::platform::selectors {

// A selector text that is not a valid selector list of our dialect. The
// message names the selector, so a broken configuration entry can be found.
class SelectorSyntaxError : public std::runtime_error {
  public:
    SelectorSyntaxError(std::string selector, std::size_t offset, std::string reason);

    const std::string& Selector() const noexcept { return selector_; }
    // Byte offset in Selector() where reading stopped.
    std::size_t Offset() const noexcept { return offset_; }
    const std::string& Reason() const noexcept { return reason_; }

  private:
    std::string selector_;
    std::size_t offset_;
    std::string reason_;
};

}  // namespace qv::platform::selectors
