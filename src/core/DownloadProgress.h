#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::core {

// The growing list of failed 1-based positions of one edition download. The
// download appends while progress readers on other threads take snapshots.
class FailedIndexList {
  public:
    void Add(std::int32_t position) {
        std::lock_guard lock(mutex_);
        items_.push_back(position);
    }
    std::vector<std::int32_t> Snapshot() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::int32_t> items_;
};

// One report per attempted page file (or a single empty report for an
// edition without addresses). Copied into the progress sink; FailedIndexs is
// shared with the running download and compared by identity.
struct DownloadProgress {
    std::int32_t Index = 0;  // page files saved so far
    std::int32_t Total = 0;
    std::shared_ptr<const FailedIndexList> FailedIndexs;
    std::optional<std::string> TargetFile;
    std::optional<bool> Success;
    std::optional<std::int32_t> StatusCode;
    std::optional<std::string> Error;

    friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

}  // namespace qv::core
