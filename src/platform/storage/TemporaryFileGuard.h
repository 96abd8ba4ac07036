#pragma once

#include <filesystem>
#include <system_error>

namespace qv::platform {

// Removes a temporary file when it goes, unless Release says the file was
// moved into place.
class TemporaryFileGuard {
  public:
    explicit TemporaryFileGuard(const std::filesystem::path& path) : path_(path) {}
    ~TemporaryFileGuard() {
        std::error_code ignored;
        if (active_) std::filesystem::remove(path_, ignored);
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    void Release() noexcept { active_ = false; }

  private:
    const std::filesystem::path& path_;
    bool active_ = true;
};

}  // namespace qv::platform
