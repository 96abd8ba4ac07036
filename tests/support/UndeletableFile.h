#pragma once

#include <filesystem>
#include <system_error>

namespace qv::test {

// A file that cannot be deleted while this lives: on POSIX systems its folder
// is made read-only, or for root, which ignores that, the file is made
// immutable; on Windows the file is held open without delete sharing.
// Active() is false when none of this could be done.
class UndeletableFile {
  public:
    explicit UndeletableFile(std::filesystem::path file);
    ~UndeletableFile();
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;

    bool Active() const noexcept { return active_; }
    // The error that deleting the file or renaming another over it meets
    // meanwhile.
    std::error_code Refusal() const;

  private:
    std::filesystem::path file_;
    bool active_ = false;
    bool immutable_ = false;
    void* handle_ = nullptr;  // Windows: the open file
};

}  // namespace qv::test
