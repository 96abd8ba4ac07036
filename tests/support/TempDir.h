#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes bytes to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

    // Every path below the folder, at any depth, sorted.
    std::vector<std::filesystem::path> ListAll() const;

  private:
    std::filesystem::path path_;
};

}  // namespace qv::test
