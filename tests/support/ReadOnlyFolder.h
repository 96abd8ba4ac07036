#pragma once

#include <filesystem>

namespace qv::test {

// Makes a folder refuse new, removed and renamed entries while this lives:
// its write permission is taken away, or for root, which ignores that, it is
// made immutable. Active() is false when neither could be done (a file
// system without the immutable flag, a process without the capability).
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Active() const noexcept { return active_; }

  private:
    std::filesystem::path folder_;
    bool active_ = false;
    bool immutable_ = false;
};

}  // namespace qv::test
