#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::core {

// The outcome of one edition download: saved page files in page order.
class DownloadResult {
  public:
    DownloadResult() = default;
    DownloadResult(std::vector<std::string> files, std::int32_t total)
        : files_(std::move(files)), total_(total) {}

    const std::vector<std::string>& Files() const noexcept { return files_; }
    std::int32_t Total() const noexcept { return total_; }
    std::int32_t SuccessCount() const noexcept { return static_cast<std::int32_t>(files_.size()); }

    // Why responses of the edition, or its address list, were refused for
    // passing a bound, in one line; nothing when none was.
    const std::optional<std::string>& Refusal() const noexcept { return refusal_; }
    void SetRefusal(std::optional<std::string> refusal) { refusal_ = std::move(refusal); }

  private:
    std::vector<std::string> files_;
    std::int32_t total_ = 0;
    std::optional<std::string> refusal_;
};

}  // namespace qv::core
