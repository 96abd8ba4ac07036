#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/LatestConfigInfo.h"

namespace qv::core {

// The outcome of a configuration update: status 0 to 6, the user's message
// and the update document when one was fetched.
class UpdateConfigResult {
  public:
    UpdateConfigResult(std::int32_t status, std::string message,
                       std::optional<LatestConfigInfo> latest)
        : status_(status), message_(std::move(message)), latest_(std::move(latest)) {}

    std::int32_t Status() const noexcept { return status_; }
    const std::string& Message() const noexcept { return message_; }
    const std::optional<LatestConfigInfo>& Latest() const noexcept { return latest_; }

  private:
    std::int32_t status_;
    std::string message_;
    std::optional<LatestConfigInfo> latest_;
};

}  // namespace qv::core
